#pragma once

#include <QComboBox>

#include <functional>

namespace sekvor {

// The port list: a plain drop-down list that asks for its hints to be
// brought up to date whenever they are about to be seen (the list opens, or
// the mouse rests on it), since adapters come and go.
class PortComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit PortComboBox(QWidget* parent);

    std::function<void()> refreshHints;

    void showPopup() override;

protected:
    bool event(QEvent* e) override;
};

} // namespace sekvor
