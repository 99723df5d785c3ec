#pragma once

#include "characteristic/advance_table.h"

#include <QDialog>

#include <array>

namespace sekvor {

class ChartWidget;

// The chart window: the typed characteristic as a red line of advance over
// engine speed. Modal; closing hides it, and it keeps the size and place
// the user gave it for the rest of the run.
class TfrmGraf : public QDialog {
    Q_OBJECT

public:
    explicit TfrmGraf(QWidget* parent = nullptr);

    // Replaces the plotted points with 0/0, 800/0 and the ten values.
    void SetCharacteristic(const std::array<double, BreakpointCount>& degrees);
    void ShowModal();

    ChartWidget& Chart() { return *Chart1; }

private:
    ChartWidget* Chart1;
};

} // namespace sekvor
