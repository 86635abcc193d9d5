// The dialog host's Windows side under Wine: the WebView2 host's "not available" path
// (Wine has no WebView2 runtime) and the window operations on a real window.
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>
#include <vector>

#include "assets/assets.h"
#include "platform/files.h"
#include "ui/placement.h"
#include "ui/ui.h"
#include "ui/win/win32_window.h"
#include "ui/window.h"

namespace orvane {
namespace {

// Without a runtime, every path gives errUIUnavailable: three threads racing at start, then a
// blocking call and a tryLock call. None of them reports busy, runs binds, or leaves a current
// dialog or window.
TEST(WebView2Host, WithoutWebView2EveryDialogIsUnavailable) {
  EXPECT_FALSE(uiAvailable());
  uiOpts o;
  o.title = "Orvane Connect";
  o.width = 380;
  o.height = 400;
  o.html = "<p>oi</p>";
  bool built = false;
  o.binds = [&built](const uiHandle&) {
    built = true;
    return uiHandlers{};
  };
  // The first requests wait for the UI thread's start, which fails without the loader.
  std::vector<std::thread> first;
  for (int i = 0; i < 3; ++i) {
    // o is captured by copy, so each thread passes its own options.
    first.emplace_back([o] {
      Result<uiHandle> opened = runUIAsync(o);
      EXPECT_TRUE(opened.err.is(errUIUnavailable));
      EXPECT_EQ(opened.value.d, nullptr);
    });
  }
  for (std::thread& t : first) t.join();
  // Later requests get the stored answer at once, blocking or not.
  Error later = runUI(o);
  EXPECT_TRUE(later.is(errUIUnavailable));
  EXPECT_FALSE(later.is(errUIBusy));
  EXPECT_EQ(later.text(), "webview2 indisponível");
  // With tryLock, the stored failure still comes back as unavailable rather than busy.
  o.tryLock = true;
  EXPECT_TRUE(runUIAsync(o).err.is(errUIUnavailable));
  EXPECT_FALSE(built);
  EXPECT_EQ(uiCurrent(), nullptr);
  EXPECT_EQ(uiWindow(), nullptr);
}

// A plain top-level window with the real window operations, standing in for the
// WebView2 window, which cannot exist here.
class PlainWindow final : public Win32HostWindow {
 public:
  bool create(const HostCreateOptions& options) override {
    // WS_OVERLAPPEDWINDOW gives the window the caption, thick frame and minimise and maximise
    // boxes that the style test expects uiApplyStyle to change. STATIC is a system class and needs
    // no registration.
    hwnd_ = CreateWindowExW(0, L"STATIC", L"Orvane Connect", WS_OVERLAPPEDWINDOW, 0, 0,
                            options.width, options.height, nullptr, nullptr, nullptr, nullptr);
    return hwnd_ != nullptr;
  }
  ~PlainWindow() override {
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  }
  HWND hwnd() const { return hwnd_; }
  void setHtml(const std::string&) override {}
  bool pageFits(const std::string&) override { return true; }
  void evalScript(const std::string&) override {}
  bool bind(const std::string&, std::function<void(const std::string&)>) override { return true; }
  // The function runs at once on the caller's thread, so dispatched window work is done before the
  // call returns.
  void dispatch(std::function<void()> fn) override { fn(); }
  void runLoop() override {}
  void focusPage() override {}
  // Always answers with an error.
  Result<std::string> runtimeVersion() override { return {{}, Error::make("nenhum")}; }
};

class WindowOps : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(window.create({"Orvane Connect", 400, 440}));
    setUIWindow(&window);
    // The window is registered before its style is read and kept as the base that later
    // uiApplyStyle calls start from.
    uiKeepBaseStyle(uiGetStyle());
  }
  // This runs before the member window is destroyed, so the registered pointer is cleared while
  // the window still exists.
  void TearDown() override { setUIWindow(nullptr); }

  RECT rect() {
    RECT r{};
    GetWindowRect(window.hwnd(), &r);
    return r;
  }
  RECT client() {
    RECT r{};
    GetClientRect(window.hwnd(), &r);
    return r;
  }
  LONG style() { return GetWindowLongW(window.hwnd(), GWL_STYLE); }

  PlainWindow window;
};

// Framed mode keeps the caption and system menu but drops resizing and the minimise and maximise
// boxes. Borderless drops the caption and system menu, and going back to framed restores the
// caption.
TEST_F(WindowOps, FramedAndBorderlessStyles) {
  uiApplyStyle(false);
  EXPECT_EQ(style() & WS_THICKFRAME, 0);
  EXPECT_EQ(style() & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
  EXPECT_EQ(style() & WS_CAPTION, WS_CAPTION);
  EXPECT_NE(style() & WS_SYSMENU, 0);
  uiApplyStyle(true);
  EXPECT_EQ(style() & WS_CAPTION, 0);
  EXPECT_EQ(style() & WS_SYSMENU, 0);
  uiApplyStyle(false);
  EXPECT_EQ(style() & WS_CAPTION, WS_CAPTION);
}

// The client area must equal the scaled CSS size, which makes chromeH the window height less the
// client height.
TEST_F(WindowOps, PlacesCentredAndAnchoredDialogsAndFitsTheirHeight) {
  ASSERT_EQ(uiScale(), scaleForDPI(window.dpi()));
  double scale = uiScale();
  uiRect work = uiWorkArea();
  ASSERT_GT(work.right - work.left, 600);

  uiApplyStyle(false);
  uiPlace(400, 480, false);
  RECT r = rect();
  EXPECT_EQ(client().right, cssToPhysical(400, scale));
  EXPECT_EQ(client().bottom, cssToPhysical(480, scale));
  EXPECT_EQ(r.left, work.left + ((work.right - work.left) - (r.right - r.left)) / 2);
  EXPECT_EQ(GetWindowLongW(window.hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  uiChromeSize chrome = uiChrome();
  EXPECT_EQ(chrome.chromeH, (r.bottom - r.top) - client().bottom);

  // A taller page makes the window grow, centred again.
  uiAdjustHeight(cssToPhysical(560, scale), false);
  EXPECT_EQ(client().bottom, cssToPhysical(560, scale));
  r = rect();
  EXPECT_EQ(r.top, work.top + ((work.bottom - work.top) - (r.bottom - r.top)) / 2);
  RECT before = rect();
  // Passing the current client height is the case where the page already fits, so the top must
  // stay put.
  uiAdjustHeight(client().bottom, false);  // a page that fits: nothing moves
  EXPECT_EQ(rect().top, before.top);

  uiApplyStyle(true);
  uiPlace(340, 495, true);
  r = rect();
  std::int64_t margin = anchorMargin(scale);
  EXPECT_EQ(r.right, work.right - margin);
  EXPECT_EQ(r.bottom, work.bottom - margin);
  EXPECT_EQ(client().right, cssToPhysical(340, scale));
  EXPECT_NE(GetWindowLongW(window.hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  // The anchored window keeps its bottom the margin above the work area's bottom while its client
  // height becomes 520 CSS pixels scaled.
  uiAdjustHeight(cssToPhysical(520, scale), true);  // grows upwards
  r = rect();
  EXPECT_EQ(r.bottom, work.bottom - margin);
  EXPECT_EQ(client().bottom, cssToPhysical(520, scale));
  // Placing a centred dialog after an anchored one clears WS_EX_TOPMOST.
  uiPlace(400, 300, false);  // a centred dialog takes the topmost state away
  EXPECT_EQ(GetWindowLongW(window.hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
}

TEST_F(WindowOps, TitleVisibilityIconAndCloseMessage) {
  wchar_t text[64] = {};
  // The UTF-8 em dash must arrive as the single UTF-16 unit U+2014.
  uiSetTitle("Orvane Connect — Login");
  GetWindowTextW(window.hwnd(), text, 64);
  EXPECT_EQ(std::wstring(text), L"Orvane Connect \u2014 Login");
  // A title holding a NUL byte leaves the window text empty rather than cut short at "a".
  uiSetTitle(std::string("a\0b", 3));
  GetWindowTextW(window.hwnd(), text, 64);
  EXPECT_EQ(std::wstring(text), L"");

  uiShowWindow(true);
  EXPECT_TRUE(IsWindowVisible(window.hwnd()));
  window.setForeground();
  EXPECT_EQ(uiForegroundHwnd(), window.hwnd());
  uiShowWindow(false);
  EXPECT_FALSE(IsWindowVisible(window.hwnd()));

  // Afterwards, the file at uiIconPath holds exactly the iconOnICO bytes, and both the small and
  // the big icon are set.
  uiSetWindowIcon();
  EXPECT_EQ(readFile(uiIconPath().value).value, std::string(iconOnICO()));
  EXPECT_NE(SendMessageW(window.hwnd(), WM_GETICON, ICON_SMALL, 0), 0);
  EXPECT_NE(SendMessageW(window.hwnd(), WM_GETICON, ICON_BIG, 0), 0);

  int closes = 0;
  // SendMessageW is synchronous, so the callback has run once by the time it returns, and the
  // window still exists.
  window.interceptClose([&closes] { ++closes; });
  SendMessageW(window.hwnd(), WM_CLOSE, 0, 0);
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(IsWindow(window.hwnd()));                // closed as a dialog, never destroyed
  EXPECT_NE(GetWindowTextLengthW(window.hwnd()), -1);  // other messages still pass
}

}  // namespace
}  // namespace orvane
