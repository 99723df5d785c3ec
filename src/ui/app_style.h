#pragma once

class QStyle;

namespace sekvor {

// The application's style: Fusion everywhere, the classic look the pixel
// layout of the windows was made for.
QStyle* MakeAppStyle();

} // namespace sekvor
