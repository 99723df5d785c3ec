#pragma once

namespace sekvor {

// The history window's choices, kept in <config>/history.ini (the settings
// file's two lines are the old program's and stay as they are).
struct HistoryOptions {
    bool showDifference = false; // before "Přenos": off, so it behaves as it always has
    double warnDegrees = 5.0;    // a change larger than this is called out
};

HistoryOptions LoadHistoryOptions();
// Returns false when they could not be kept.
bool StoreHistoryOptions(const HistoryOptions& options);

} // namespace sekvor
