/*
 * Turns DPI, CSS sizes and rectangles into the SetWindowPos arguments a dialog is placed and
 * resized with, and converts the page's measured height into physical pixels. placeWindow gives
 * the first placement, centred or anchored bottom-right. fitHeight gives a later resize that keeps
 * the width, or nothing when no move is needed. Everything is computed from its arguments alone.
 */
#include "ui/placement.h"

namespace orvane {
namespace {

// 32-bit differences that wrap like the system's own rectangle arithmetic, computed
// unsigned so that a rectangle spanning the whole range does not overflow.
std::int64_t span(std::int32_t from, std::int32_t to) {
  // The subtraction runs in unsigned arithmetic, so it cannot overflow, and the result is read
  // back as a 32-bit value before widening. For example, left -10 and right 90 give 100.
  return std::int32_t(std::uint32_t(to) - std::uint32_t(from));
}
std::int64_t width(const uiRect& r) { return span(r.left, r.right); }
std::int64_t height(const uiRect& r) { return span(r.top, r.bottom); }

}  // namespace

double scaleForDPI(unsigned dpi) { return dpi == 0 ? 1.0 : double(dpi) / kBaseDPI; }

std::int64_t cssToPhysical(int css, double scale) {
  // Adds half a pixel and then truncates: 101 CSS pixels at scale 1.5 give 151.5 + 0.5, which is
  // 152.
  return static_cast<std::int64_t>(css * scale + 0.5);
}

std::int64_t anchorMargin(double scale) {
  // Truncates rather than rounds: 12 CSS pixels give 15 at scale 1.25 and 18 at scale 1.5.
  return static_cast<std::int64_t>(kAnchorMarginCSS * scale);
}

std::uint32_t baseStyleOf(std::uint32_t createdStyle) { return createdStyle & ~kResizeBits; }

std::uint32_t dialogStyle(std::uint32_t baseStyle, bool borderless) {
  return borderless ? baseStyle & ~kCaptionBits : baseStyle;
}

uiWindowPos placeWindow(double scale, int chromeW, int chromeH, const uiRect& work, int cssW,
                        int cssH, bool anchorBR) {
  uiWindowPos pos;
  pos.width = cssToPhysical(cssW, scale) + chromeW;
  pos.height = cssToPhysical(cssH, scale) + chromeH;
  pos.flags = kPlaceFlags;
  if (anchorBR) {
    std::int64_t margin = anchorMargin(scale);
    pos.x = work.right - pos.width - margin;
    pos.y = work.bottom - pos.height - margin;
    pos.order = uiZOrder::kTopmost;
    return pos;
  }
  pos.x = work.left + (width(work) - pos.width) / 2;
  pos.y = work.top + (height(work) - pos.height) / 2;
  // A window taller than the work area would otherwise start above it. Only the top edge is
  // clamped; x is left as centred.
  if (pos.y < work.top) pos.y = work.top;
  pos.order = uiZOrder::kNotTopmost;
  return pos;
}

std::optional<uiWindowPos> fitHeight(double scale, const uiRect& window, const uiRect& client,
                                     const uiRect& work, std::int64_t clientPhysH, bool anchorBR) {
  // The frame's height is the window height minus the client height. A 600-pixel window with a
  // 560-pixel client, fitted to a 400-pixel page, becomes 440.
  std::int64_t newH = clientPhysH + (height(window) - height(client));
  if (newH < kMinFittedHeight) newH = kMinFittedHeight;
  // The upper bound is applied last and wins over the floor.
  if (newH > height(work) - kWorkAreaGap) newH = height(work) - kWorkAreaGap;
  // An unchanged height yields no call at all, so a page that reports the same height again does
  // not move the window.
  if (newH == height(window)) return std::nullopt;
  uiWindowPos pos;
  pos.width = width(window);
  pos.height = newH;
  pos.flags = kAdjustFlags;
  if (anchorBR) {
    std::int64_t margin = anchorMargin(scale);
    pos.x = work.right - pos.width - margin;
    pos.y = work.bottom - newH - margin;
  } else {
    pos.x = window.left;
    // The window keeps its left edge and is centred again vertically for its new height.
    pos.y = work.top + (height(work) - newH) / 2;
  }
  return pos;
}

std::int64_t measuredHeight(double cssHeight, double devicePixelRatio) {
  // The numbers come from the page: keep the conversion defined for any of them.
  double physical = cssHeight * devicePixelRatio + 0.5;
  // The negated comparison also catches NaN, as well as zero and negative products from the page's
  // numbers.
  if (!(physical > 0)) return 0;
  if (physical > 1e9) return 1'000'000'000;
  return static_cast<std::int64_t>(physical);
}

}  // namespace orvane
