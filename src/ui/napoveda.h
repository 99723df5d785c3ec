#pragma once

#include <QWidget>

namespace sekvor {

// The help window: a short guide, shown beside the main window.
class TfrmNapoveda : public QWidget {
public:
    explicit TfrmNapoveda(QWidget* parent = nullptr);
};

} // namespace sekvor
