/*
 * Builds the help window once, in the constructor, which sets the window's size and place, adds a
 * heading and fills a read-only text box with what HelpText() makes of the line table. The child
 * widgets belong to the window and are deleted with it.
 */
#include "napoveda.h"

#include "paint/fonts.h"

#include <QLabel>
#include <QPlainTextEdit>

namespace sekvor {

namespace {

// The guide as users have always read it, line by line: the blanks at the
// ends of lines, the double blanks and the spelling are part of it.
const char* const HelpLines[] = {
    "",
    "1.  Zadejte požadované hodnoty sekvoru pro otáčky 1000 až 7000",
    "      poz.: Desetinná místa oddělujte znaménkem dle nastavení ve ",
    "       Windows.  (čárka nebo tečka)",
    "",
    "2.  Zvolte port ke kterému je připojen sériový prodlužovací kabel.",
    "",
    "3.  Pozadí tlačíka přenos změní barvu ze žluté na zelenou.",
    "     Nyní můžete stiskem tlačítka \"Přenos\" uskutečnit přenos a zápis ",
    "     požadované charakteristiky do paměti řízení zapalování. ",
    "",
    "4.  Proběhlo-li vše vpořádku, bude zobrazen informační výpis: ",
    "     \" Nová charakteristika sekvoru byla úspěšně uložena do paměti\"",
    "      v chybném případě bude zobrazí jeden z výpisu: ",
    "     \"Došlo k chybě přenosu dat! Zkuste přenést data znovu.\"",
    "     \"Nebyla nalezena paměť EEPROM!\"",
    "     \"Zařízení neodpovidá!\"",
    "",
    "5.  Zvolené hodnoty sekvoru je možné uložit pomocí položky menu ",
    "      Uložit jako....",
    "      Obnovu hodnot sekvoru lze pak provést pomocí položky ",
    "      Otevřít....",
};

} // namespace

QString TfrmNapoveda::HelpText()
{
    // The entries are decoded as UTF-8. Line ends go between entries only, so the empty first
    // entry gives a blank line at the top and nothing follows the last one.
    QStringList lines;
    for (const char* line : HelpLines)
        lines << QString::fromUtf8(line);
    return lines.join(QLatin1Char('\n'));
}

TfrmNapoveda::TfrmNapoveda(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmNapoveda"));
    setWindowTitle(QStringLiteral("Nápověda"));
    // With a fixed size the children can stand at fixed places without a layout: the text box ends
    // at 8 + 425 = 433 of 436 across and 32 + 201 = 233 of 243 down.
    setFixedSize(436, 243);
    move(250, 125);

    auto* heading = new QLabel(QStringLiteral("Použití programu sekvor 1.0:"), this);
    heading->setObjectName(QStringLiteral("Label1"));
    heading->setFont(fonts::Sans(10, true));
    // No layout sizes the label, so it fits itself to its text, after the font is set.
    heading->adjustSize();
    heading->move(16, 8);

    auto* memo = new QPlainTextEdit(this);
    memo->setObjectName(QStringLiteral("Memo1"));
    memo->setGeometry(8, 32, 425, 201);
    memo->setFrameShape(QFrame::NoFrame);
    memo->setFont(fonts::Sans(8, true));
    memo->setPlainText(HelpText());
    memo->setReadOnly(true); // selectable and copyable, not editable
    // Must follow setReadOnly(), which replaces the interaction flags and would drop selecting by
    // keyboard.
    memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QPalette pal = memo->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Window));
    memo->setPalette(pal);
    // Focus given to the window goes to the text, so the keyboard works there.
    setFocusProxy(memo);
    heading->setFocusPolicy(Qt::NoFocus);
}

} // namespace sekvor
