#include "qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace sekvor {

bool InstallQtTranslation(QCoreApplication& app, const QLocale& locale)
{
    auto* translator = new QTranslator(&app);
    const QString folders[] = {QStringLiteral(":/qt-translations"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    for (const QString& folder : folders) {
        // qtbase_cs_CZ.qm, then qtbase_cs.qm, for each language the user
        // has chosen, in their order.
        if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            return true;
        }
    }
    delete translator;
    return false;
}

} // namespace sekvor
