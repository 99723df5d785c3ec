#pragma once

#include "characteristic/advance_table.h"

#include <QDialog>

#include <array>

namespace sekvor {

// The chart window: the typed characteristic as a line over engine speed.
class TfrmGraf : public QDialog {
public:
    explicit TfrmGraf(QWidget* parent = nullptr);

    // Replaces the plotted points with 0/0, 800/0 and the ten values.
    void SetCharacteristic(const std::array<double, BreakpointCount>& degrees);
    void ShowModal();
};

} // namespace sekvor
