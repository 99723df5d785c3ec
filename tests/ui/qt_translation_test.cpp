// Qt's own words in the user's language. tests/ui/CMakeLists.txt runs this
// under a Czech locale: the file dialogs' titles and buttons are Qt's Czech,
// and every text of the program itself stays as it is.

#include "process_config_home.h"
#include "ui/file_dialogs.h"
#include "ui/qt_translation.h"
#include "widgets/message_box.h"
#include "window_harness.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace sekvor;
using namespace sekvor::test;

namespace {

// Holds copies of the texts, since the dialog is not kept once the hook has returned.
struct SeenDialog {
    QString title;
    QString cancel;
    QStringList filters;
};

// A missing button box or Cancel button gives an empty string, so the test fails on a comparison
// instead of a null pointer.
SeenDialog Look(QFileDialog& d)
{
    auto* buttons = d.findChild<QDialogButtonBox*>();
    QAbstractButton* cancel = buttons ? buttons->button(QDialogButtonBox::Cancel) : nullptr;
    return {d.windowTitle(), cancel ? cancel->text() : QString(), d.nameFilters()};
}

} // namespace

// Learns from main whether Qt's Czech texts were loaded, because that is done once for the
// process, before the tests run.
class QtTranslationTest : public QObject {
    Q_OBJECT

public:
    explicit QtTranslationTest(bool installed) : installed_(installed) {}

private slots:
    void theFileDialogsSpeakTheSystemsLanguage()
    {
        // Stops here with the package to install, since without the translation the comparisons
        // below would fail with no hint of the cause.
        QVERIFY2(installed_, "no qtbase_cs.qm (Debian package qt6-translations-l10n)");
        WindowHarness h;
        SeenDialog open, save;
        // The hook receives the prepared dialog in place of the user. It returns an empty
        // optional, meaning no file was chosen, so nothing is loaded or saved. A kind other than
        // Open is stored as the save dialog.
        CharacteristicDialogs::SetHook([&](DialogKind kind, QFileDialog& d) {
            (kind == DialogKind::Open ? open : save) = Look(d);
            return std::optional<QString>();
        });
        h.W().Open1Click();
        h.W().SaveAsClick();
        // Removed before the first comparison: a failing QCOMPARE returns at once and would leave
        // a hook that refers to the dead locals "open" and "save".
        CharacteristicDialogs::SetHook(nullptr);
        QCOMPARE(open.title, QStringLiteral("Otevřít"));
        QCOMPARE(open.cancel, QStringLiteral("Zrušit"));
        QCOMPARE(save.title, QStringLiteral("Uložit jako"));
        QCOMPARE(save.cancel, QStringLiteral("Zrušit"));
        // The program's own entries, as they always were.
        QCOMPARE(open.filters.front(), QStringLiteral("Text File (*.txt)"));
        // The two filters differ in one letter, "File" and "file", and the comparison is exact, so
        // they must not be unified.
        QCOMPARE(save.filters.front(), QStringLiteral("Text file (*.txt)"));
    }

    void theProgramsOwnTextsStayAsTheyAre()
    {
        WindowHarness h(false);
        QCOMPARE(h.Child<QPushButton>("ButtonOpen")->text(), QStringLiteral("Otevři"));
        QCOMPARE(h.Child<QPushButton>("ButtonClose")->text(), QStringLiteral("Zavři"));
        QCOMPARE(h.Child<QPushButton>("btnPrenos")->text(), QStringLiteral("Přenos"));
        QStringList menus;
        for (QAction* a : h.W().menuBar()->actions())
            menus << a->text();
        QCOMPARE(menus, (QStringList{"Soubor", "Graf", "Nápověda", "Info", "Historie"}));
        // A message box keeps its one button "OK" (Qt's Czech says the same).
        QStringList buttons;
        // Queued ahead of ShowMessageBox, which returns only when the box is closed. If no box
        // appears, the list stays empty and the comparison fails.
        QTimer::singleShot(50, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                for (QAbstractButton* b : box->buttons())
                    buttons << b->text();
                box->accept();
            }
        });
        ShowMessageBox(BoxKind::Plain, QStringLiteral("Zařízení neodpovidá!"));
        QCOMPARE(buttons, QStringList{"OK"});
    }

    // A field's right-click menu is Qt's, in Czech; its "Zpět" undoes a
    // load as Ctrl+Z does, and "Znovu" brings it back.
    void aFieldsZpetAndZnovuDoWhatTheKeysDo()
    {
        WindowHarness h(false);
        AdvanceBreakpoints texts;
        texts.fill("12");
        // The load counts as one undoable step, so a single undo empties the field again.
        h.W().LoadFields(texts, QStringLiteral("Otevři..."));
        QLineEdit* field = h.Field(1000);
        QStringList entries;
        // Opens the field's menu, notes its entries and triggers the given one if it is enabled.
        // The queued lambda refers to "word", so the emit must not return before the menu is
        // closed.
        const auto choose = [&](const QString& word) {
            QTimer::singleShot(0, field, [&] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                for (QAction* a : menu ? menu->actions() : QList<QAction*>{}) {
                    entries << a->text().section(QLatin1Char('\t'), 0, 0);
                    if (entries.back() == word && a->isEnabled())
                        a->trigger();
                }
                if (menu)
                    menu->close();
            });
            emit field->customContextMenuRequested(QPoint(5, 5));
        };
        choose(QStringLiteral("&Zpět"));
        // "entries" grows with each opening of the menu; the first two are those seen first, Undo
        // and Redo in Czech.
        QCOMPARE(entries.mid(0, 2), (QStringList{"&Zpět", "&Znovu"}));
        QCOMPARE(field->text(), QString());
        choose(QStringLiteral("&Znovu"));
        QCOMPARE(field->text(), QStringLiteral("12"));
    }

private:
    // Read only by the file dialog test, which cannot pass without the translation.
    bool installed_;
};

int main(int argc, char** argv)
{
    // Created before the application and kept until main ends, so its settings directory is in
    // place for as long as Qt and the windows may use it.
    sekvor::test::ProcessConfigHome home;
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sekvor"));
    // Needs the application object, and must come before a window or dialog is built, because Qt's
    // texts are looked up as the widgets are made.
    const bool installed = InstallQtTranslation(app);
    QtTranslationTest test(installed);
    return QTest::qExec(&test, argc, argv);
}

#include "qt_translation_test.moc"
