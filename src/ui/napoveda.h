#pragma once

#include <QWidget>

namespace sekvor {

// The help window: a short guide, shown beside the main window (non-modal);
// closing it only hides it.
class TfrmNapoveda : public QWidget {
    Q_OBJECT

public:
    explicit TfrmNapoveda(QWidget* parent = nullptr);

    // The 22 lines of the guide, joined by line ends.
    static QString HelpText();
};

} // namespace sekvor
