#pragma once
// Window placement and height fit as pure arithmetic over the window's measurements, so
// every case can be checked without a display. All sizes here are physical pixels except
// the CSS sizes passed in.
#include <cstdint>
#include <optional>

#include "ui/host_window.h"

namespace orvane {

inline constexpr int kBaseDPI = 96;
inline constexpr std::uint32_t kResizeBits = 0x00070000;   // WS_THICKFRAME|MINIMIZEBOX|MAXIMIZEBOX
inline constexpr std::uint32_t kCaptionBits = 0x00C80000;  // WS_CAPTION|WS_SYSMENU
inline constexpr std::uint32_t kStyleChangeFlags =
    0x37;  // NOSIZE|NOMOVE|NOZORDER|NOACTIVATE|FRAMECHANGED
inline constexpr std::uint32_t kPlaceFlags = 0x20;   // SWP_FRAMECHANGED
inline constexpr std::uint32_t kAdjustFlags = 0x14;  // SWP_NOZORDER|SWP_NOACTIVATE
inline constexpr int kAnchorMarginCSS = 12;
inline constexpr int kMinFittedHeight = 200;
inline constexpr int kWorkAreaGap = 24;

// One SetWindowPos call.
struct uiWindowPos {
  uiZOrder order = uiZOrder::kKeep;
  std::int64_t x = 0, y = 0, width = 0, height = 0;
  std::uint32_t flags = 0;
};

// DPI / 96; 1.0 when the DPI is unknown (0).
double scaleForDPI(unsigned dpi);
// A CSS length in physical pixels: half a pixel goes up.
std::int64_t cssToPhysical(int css, double scale);
// The gap between an anchored window and the work area's right and bottom edges.
std::int64_t anchorMargin(double scale);

std::uint32_t baseStyleOf(std::uint32_t createdStyle);
std::uint32_t dialogStyle(std::uint32_t baseStyle, bool borderless);

// Where a dialog of cssW x cssH goes: its page area is exactly the scaled size, and the
// frame (chromeW, chromeH) is added around it.
uiWindowPos placeWindow(double scale, int chromeW, int chromeH, const uiRect& work, int cssW,
                        int cssH, bool anchorBR);

// The move that fits the window to a page of clientPhysH pixels, or nothing when the
// height already matches.
std::optional<uiWindowPos> fitHeight(double scale, const uiRect& window, const uiRect& client,
                                     const uiRect& work, std::int64_t clientPhysH, bool anchorBR);

// The page's height in physical pixels from what the measuring script reports.
std::int64_t measuredHeight(double cssHeight, double devicePixelRatio);

}  // namespace orvane
