#pragma once

#include <QDialog>

namespace sekvor {

// The about box.
class TInfo : public QDialog {
    Q_OBJECT

public:
    explicit TInfo(QWidget* parent = nullptr);
    void ShowModal();
};

} // namespace sekvor
