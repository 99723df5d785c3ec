/*
 * Loads and stores the choices through QSettings in an INI file under the configuration folder.
 * Both directions take the path from one helper, whose empty result means defaults on load and
 * false on store.
 */
#include "history_options.h"

#include "base/app_paths.h"
#include "characteristic/advance_table.h"

#include <QSettings>
#include <QString>

namespace sekvor {

namespace {

QString OptionsFile()
{
    const std::string folder = ConfigFolder();
    return folder.empty() ? QString() : QString::fromStdString(folder) + QStringLiteral("/history.ini");
}

} // namespace

HistoryOptions LoadHistoryOptions()
{
    HistoryOptions o;
    const QString file = OptionsFile();
    if (file.isEmpty())
        return o;
    const QSettings s(file, QSettings::IniFormat);
    o.showDifference = s.value(QStringLiteral("showDifference"), o.showDifference).toBool();
    bool ok = false;
    const double warn = s.value(QStringLiteral("warnDegrees"), o.warnDegrees).toDouble(&ok);
    // NaN fails both comparisons, so "nan" or "-1" leaves the default, while 0 and
    // MaxAllowedAdvance are accepted.
    if (ok && warn >= 0 && warn <= MaxAllowedAdvance)
        o.warnDegrees = warn;
    return o;
}

bool StoreHistoryOptions(const HistoryOptions& options)
{
    const QString file = OptionsFile();
    if (file.isEmpty())
        return false;
    QSettings s(file, QSettings::IniFormat);
    s.setValue(QStringLiteral("showDifference"), options.showDifference);
    s.setValue(QStringLiteral("warnDegrees"), options.warnDegrees);
    // Writes the pending values now, so that status() can report a failed write.
    s.sync();
    return s.status() == QSettings::NoError;
}

} // namespace sekvor
