#pragma once

#include <QComboBox>
#include <QMenu>

#include <functional>

namespace sekvor {

// The port list: a plain drop-down list that asks for its hints to be
// brought up to date whenever they are about to be seen (the list opens, or
// the mouse rests on it), since adapters come and go. A right-click offers
// what the window puts in its menu (assigning adapters); the left-click
// list stays as it is.
class PortComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit PortComboBox(QWidget* parent);

    std::function<void()> refreshHints;
    // Fills the menu a right-click opens; nothing opens when it stays empty.
    std::function<void(QMenu& menu)> fillMenu;

    void showPopup() override;

protected:
    bool event(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
};

} // namespace sekvor
