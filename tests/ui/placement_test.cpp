// Placement and height fit against the worked examples of the dialog window.
#include <gtest/gtest.h>

#include <climits>

#include "ui/placement.h"

namespace orvane {
namespace {

const uiRect kWork{0, 0, 1920, 1040};  // a 1080-line screen less a 40-pixel taskbar

// The rows make the scale the DPI over 96 and the margin 12 pixels times that scale. For example,
// 120 DPI gives 1.25, so 341 CSS pixels become 426.25, kept as 426, and the margin is 15.
TEST(Placement, ScalesRoundHalfUpAndTruncateTheMargin) {
  struct Case {
    unsigned dpi;
    int css;
    std::int64_t physical, margin;
  };
  // At 144 DPI, 495 × 1.5 is 742.5, which rounds up to 743. A DPI of 0 is expected to give exactly
  // the 96 DPI results.
  const Case cases[] = {
      {96, 400, 400, 12},  {120, 341, 426, 15}, {144, 495, 743, 18},
      {144, 340, 510, 18}, {0, 400, 400, 12},   {168, 100, 175, 21},
  };
  for (const Case& c : cases) {
    double scale = scaleForDPI(c.dpi);
    EXPECT_EQ(cssToPhysical(c.css, scale), c.physical) << c.dpi << " " << c.css;
    EXPECT_EQ(anchorMargin(scale), c.margin) << c.dpi;
  }
}

// Each size is the page's physical size plus the chrome: at 96 DPI, 400 + 16 = 416 by 480 + 39 =
// 519, centred at (1920 − 416) / 2 = 752 and (1040 − 519) / 2 = 260. Anchored rows sit the margin
// in from the right and bottom, so 144 DPI gives 1920 − 510 − 18 = 1392 and 1040 − 743 − 18 = 279.
TEST(Placement, CentredAndAnchoredDialogs) {
  struct Case {
    const char* what;
    unsigned dpi;
    int chromeW, chromeH;
    uiRect work;
    int cssW, cssH;
    bool anchor;
    uiWindowPos want;
  };
  // The fourth row centres 739 pixels in 600, which would put the top at −69, and expects 0
  // instead. The last row lets x go to −58 with no such limit.
  const Case cases[] = {
      {"96 DPI centred, page area exactly 400x480",
       96,
       16,
       39,
       kWork,
       400,
       480,
       false,
       {uiZOrder::kNotTopmost, 752, 260, 416, 519, 0x20}},
      {"144 DPI tray panel, 18 px from the edges, topmost",
       144,
       0,
       0,
       kWork,
       340,
       495,
       true,
       {uiZOrder::kTopmost, 1392, 279, 510, 743, 0x20}},
      {"120 DPI anchored, 15 px margin",
       120,
       0,
       0,
       kWork,
       341,
       400,
       true,
       {uiZOrder::kTopmost, 1920 - 426 - 15, 1040 - 500 - 15, 426, 500, 0x20}},
      {"taller than the work area: top at the work area's top",
       96,
       16,
       39,
       {0, 0, 1280, 600},
       400,
       700,
       false,
       {uiZOrder::kNotTopmost, 432, 0, 416, 739, 0x20}},
      {"work area not at the origin",
       96,
       16,
       39,
       {100, 50, 1100, 850},
       400,
       480,
       false,
       {uiZOrder::kNotTopmost, 100 + (1000 - 416) / 2, 50 + (800 - 519) / 2, 416, 519, 0x20}},
      {"wider than the work area: x is not limited",
       96,
       16,
       39,
       {0, 0, 300, 1040},
       400,
       480,
       false,
       {uiZOrder::kNotTopmost, (300 - 416) / 2, (1040 - 519) / 2, 416, 519, 0x20}},
  };
  for (const Case& c : cases) {
    uiWindowPos got =
        placeWindow(scaleForDPI(c.dpi), c.chromeW, c.chromeH, c.work, c.cssW, c.cssH, c.anchor);
    EXPECT_EQ(got.order, c.want.order) << c.what;
    EXPECT_EQ(got.x, c.want.x) << c.what;
    EXPECT_EQ(got.y, c.want.y) << c.what;
    EXPECT_EQ(got.width, c.want.width) << c.what;
    EXPECT_EQ(got.height, c.want.height) << c.what;
    EXPECT_EQ(got.flags, c.want.flags) << c.what;
  }
  // (300 - 416) / 2 truncates toward zero: -58.
  EXPECT_EQ(placeWindow(1.0, 16, 39, {0, 0, 300, 1040}, 400, 480, false).x, -58);
}

TEST(Placement, WorkAreaSidesAreTakenAs32BitDifferences) {
  // A work area spanning the whole 32-bit range: each side wraps to -1, as in the system's
  // own rectangle arithmetic, with no overflow on the way.
  constexpr std::int32_t kMin = INT32_MIN, kMax = INT32_MAX;
  const uiRect huge{kMin, kMin, kMax, kMax};
  uiWindowPos centred = placeWindow(1.0, 0, 0, huge, 400, 300, false);
  // (−1 − 400) / 2 truncates to −200, so x lies 200 pixels below INT32_MIN, a value the result's x
  // must be able to hold.
  EXPECT_EQ(centred.x, std::int64_t(kMin) + (-1 - 400) / 2);
  EXPECT_EQ(centred.y, kMin);  // above the top, raised to it
  // A 600-pixel page with no chrome asks for more than the wrapped height −1 less 24, so the cap
  // of −25 is taken over the 200-pixel floor.
  auto fitted = fitHeight(1.0, {0, 0, 400, 300}, {0, 0, 400, 300}, huge, 600, false);
  ASSERT_TRUE(fitted.has_value());
  EXPECT_EQ(fitted->height, -1 - 24);  // the upper bound wins
  // Centring a height of −25 in a height of −1 gives (−1 + 25) / 2 = 12, so y is INT32_MIN + 12.
  EXPECT_EQ(fitted->y, std::int64_t(kMin) + (-1 - (-25)) / 2);
}

TEST(Placement, HeightFit) {
  struct Case {
    const char* what;
    double scale;
    uiRect window;
    int chromeH;
    uiRect work;
    std::int64_t page;
    bool anchor;
    bool moves;
    std::int64_t x, y, width, height;
  };
  // A moved window's height is the page plus chromeH, held between a floor of 200 and the work
  // height less 24, with the cap winning when they cross. It is then centred, or for an anchored
  // window its bottom is kept 12 × scale above the work area's bottom. Width and x stay as they
  // were in every row.
  const Case cases[] = {
      {"a page that fits leaves the window alone",
       1.0,
       {752, 260, 1168, 779},
       39,
       kWork,
       480,
       false,
       false},
      {"taller page grows the centred window",
       1.0,
       {752, 260, 1168, 779},
       39,
       kWork,
       600,
       false,
       true,
       752,
       (1040 - 639) / 2,
       416,
       639},
      {"window taller than the work area comes down to it less 24, 12 from the top",
       1.0,
       {432, 0, 848, 739},
       39,
       {0, 0, 1280, 600},
       700,
       false,
       true,
       432,
       12,
       416,
       576},
      {"anchored grows upwards, bottom 12 x scale above the work area's bottom",
       1.5,
       {1392, 279, 1902, 1022},
       0,
       kWork,
       900,
       true,
       true,
       1392,
       1040 - 900 - 18,
       510,
       900},
      {"floor of 200 pixels, frame included",
       1.0,
       {0, 0, 416, 519},
       39,
       kWork,
       50,
       false,
       true,
       0,
       (1040 - 200) / 2,
       416,
       200},
      {"a work area under 224 pixels wins over the floor",
       1.0,
       {0, 0, 416, 519},
       39,
       {0, 0, 1920, 200},
       50,
       false,
       true,
       0,
       12,
       416,
       176},
  };
  for (const Case& c : cases) {
    // The client rect is the window less chromeH, so in the first row the client height is 519 −
    // 39 = 480, equal to the page, and nothing moves.
    uiRect client{0, 0, c.window.right - c.window.left, c.window.bottom - c.window.top - c.chromeH};
    auto got = fitHeight(c.scale, c.window, client, c.work, c.page, c.anchor);
    ASSERT_EQ(got.has_value(), c.moves) << c.what;
    if (!got) continue;
    // Fitted positions keep the z-order and carry flags 0x14, unlike the 0x20 that placeWindow
    // sets.
    EXPECT_EQ(got->order, uiZOrder::kKeep) << c.what;
    EXPECT_EQ(got->flags, 0x14u) << c.what;
    EXPECT_EQ(got->x, c.x) << c.what;
    EXPECT_EQ(got->y, c.y) << c.what;
    EXPECT_EQ(got->width, c.width) << c.what;
    EXPECT_EQ(got->height, c.height) << c.what;
  }
}

TEST(Placement, MeasuredHeightRoundsAndStaysDefinedForHostileNumbers) {
  // 495 × 1.5 = 742.5 rounds up, a negative height becomes 0, and a product that overflows to
  // infinity is capped at one billion.
  EXPECT_EQ(measuredHeight(495, 1.5), 743);
  EXPECT_EQ(measuredHeight(480, 1), 480);
  EXPECT_EQ(measuredHeight(-5, 1), 0);
  EXPECT_EQ(measuredHeight(1e300, 1e300), 1'000'000'000);
}

TEST(Placement, Styles) {
  const std::uint32_t created = 0x16CF0000;  // overlapped window, visible, clip children
  // baseStyleOf is expected to clear 0x00070000 from the created style. dialogStyle returns the
  // base unchanged when false and keeps only 0x16000000 of it when true.
  std::uint32_t base = baseStyleOf(created);
  EXPECT_EQ(base, 0x16C80000u);
  EXPECT_EQ(dialogStyle(base, false), base);
  EXPECT_EQ(dialogStyle(base, true), 0x16000000u);
}

}  // namespace
}  // namespace orvane
