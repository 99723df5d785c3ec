/*
 * Builds a small fixed-size about box, three lines of text on a raised panel, and shows it
 * modally; the constructor does all the building and ShowModal only runs it.
 */
#include "frm_info.h"

#include "paint/fonts.h"

#include <QFrame>
#include <QLabel>

namespace sekvor {

TInfo::TInfo(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Info"));
    setWindowTitle(QStringLiteral("Info"));
    setFixedSize(199, 102);
    // An explicit position keeps QDialog from centring itself over its parent.
    move(259, 118);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    panel->setGeometry(8, 8, 185, 89);
    // Must come before the labels, which inherit this font and are sized by it.
    panel->setFont(fonts::Sans(8, true));

    // No buttons: the box closes through its frame or Esc.
    const struct {
        const char* name;
        QString text;
        int left;
        int top;
    } labels[] = {
        {"Label1", QStringLiteral("Realizoval:  vývojáři Sekvoru"), 16, 16},
        {"Label2", QStringLiteral("tel.: neuveden"), 24, 40},
        {"Label3", QStringLiteral("email: neuveden"), 8, 64},
    };
    for (const auto& l : labels) {
        auto* label = new QLabel(l.text, panel);
        label->setObjectName(QString::fromLatin1(l.name));
        label->adjustSize();
        // Relative to the panel, not the dialog.
        label->move(l.left, l.top);
    }
}

void TInfo::ShowModal()
{
    // Blocks in its own event loop until the box is closed; the result is dropped, as there is
    // nothing to choose.
    exec();
}

} // namespace sekvor
