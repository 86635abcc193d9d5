#include "tests/screens/browser.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/files.h"
#include "ui/host_testing.h"
#include "ui/placement.h"

namespace orvane {
namespace {

ChromiumHost* theBrowser = nullptr;

std::optional<std::string> screenshotDir() {
  std::optional<std::string> dir = environmentVariable("ORVANE_SCREENSHOTS");
  if (!dir || dir->empty()) return std::nullopt;
  return dir;
}

// The pictures kept of one screen state: at 100 % and 150 %, and with Windows' contrast
// themes.
struct Shot {
  std::string name;
  bool scaled = false;
  bool forcedColors = false;
};
std::mutex shotsMu;
std::vector<Shot> shots;  // kept by this run, in order

Shot& shotNamed(const std::string& name) {
  for (Shot& shot : shots) {
    if (shot.name == name) return shot;
  }
  return shots.emplace_back(Shot{name});
}

// The contact sheet: every screen state side by side at both scales and in a contrast
// theme, with its name.
void writeContactSheet() {
  std::optional<std::string> dir = screenshotDir();
  if (!dir || shots.empty()) return;
  std::string html =
      "<!doctype html><html lang=\"pt-BR\"><head><meta charset=\"utf-8\">"
      "<title>Orvane Connect: telas</title><style>"
      "body{font:13px sans-serif;background:#ddd;margin:16px}"
      "figure{display:inline-block;vertical-align:top;margin:8px;padding:8px;background:#fff}"
      "figcaption{font-weight:bold;margin-bottom:6px}img{display:inline-block;margin-right:8px;"
      "vertical-align:top;border:1px solid #999}</style></head><body>\n";
  for (const Shot& shot : shots) {
    html += "<figure><figcaption>" + shot.name + "</figcaption>";
    if (shot.scaled) {
      html += "<img src=\"" + shot.name + "@100.png\" title=\"100%\"><img src=\"" + shot.name +
              "@150.png\" title=\"150%\">";
    }
    if (shot.forcedColors) {
      html += "<img src=\"" + shot.name + "@contraste.png\" title=\"contraste, 100%\">";
    }
    html += "</figure>\n";
  }
  html += "</body></html>\n";
  Error written = replaceFileContent(*dir + "/index.html", html);
  if (written) ADD_FAILURE() << written.text();
}

class BrowserEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (std::optional<std::string> dir = screenshotDir()) {
      createDirectories(*dir);
      // Only this run's screenshots stay. Do not remove anything but our own kinds of
      // file: the folder comes from the environment.
      std::error_code ignored;
      for (const auto& entry : std::filesystem::directory_iterator(*dir, ignored)) {
        std::string extension = entry.path().extension().string();
        if (extension == ".png" || extension == ".html") removeFile(entry.path().string());
      }
    }
    ChromiumHostOptions options;
    options.dpi = kBrowserDPI;
    theBrowser = new ChromiumHost(options);
    replaceHostWindow(theBrowser);
  }
  void TearDown() override {
    writeContactSheet();
    uiResetForTests([] { theBrowser->shutdown(); });
    replaceHostWindow(nullptr);
    delete theBrowser;
    theBrowser = nullptr;
  }
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new BrowserEnvironment);

}  // namespace

void drainUIThread() {
  auto done = std::make_shared<uiSignal>();
  browser().dispatch([done] { done->set(); });
  done->wait();
}

ChromiumHost& browser() { return *theBrowser; }

uiHandle showPage(uiOpts o, const std::string& loaded) {
  Result<uiHandle> opened = runUIAsync(std::move(o));
  EXPECT_FALSE(opened.err) << opened.err.text();
  // The window shows once its page has loaded; asked earlier, the browser may still hold the
  // page of the dialog before.
  EXPECT_TRUE(browser().waitForWindow([] { return browser().visible(); }));
  EXPECT_TRUE(browser().waitInPage(loaded)) << loaded;
  return opened.value;
}

void waitForPage(const std::string& loaded) {
  // The window shows once its page has loaded and the height fit has been made; asked
  // earlier, the browser may still hold the page of the dialog before.
  ASSERT_TRUE(browser().waitForWindow([] { return browser().visible(); }));
  ASSERT_TRUE(browser().waitInPage("document.readyState==='complete'&&(" + loaded + ")")) << loaded;
  drainUIThread();
}

nlohmann::json inPage(const std::string& expression) {
  Result<nlohmann::json> value = browser().evaluate(expression);
  EXPECT_FALSE(value.err) << value.err.text();
  return value.value;
}

std::string textOf(const std::string& id) {
  nlohmann::json text = inPage("(function(){var e=document.getElementById('" + id +
                               "');return e?e.textContent:null;})()");
  EXPECT_TRUE(text.is_string()) << "no element #" << id;
  return text.is_string() ? text.get<std::string>() : "";
}

void keepScreenshot(const std::string& name) {
  std::optional<std::string> dir = screenshotDir();
  if (!dir) return;
  // Colours that fade (a progress step's text) are shown at their end.
  EXPECT_TRUE(browser().waitInPage(
      "document.getAnimations().every(function(a){return !(a instanceof CSSTransition)||"
      "a.playState==='finished';})"));
  for (auto [scale, suffix] : {std::pair{1.0, "@100"}, std::pair{1.5, "@150"}}) {
    Error saved = browser().screenshot(*dir + "/" + name + suffix + ".png", scale);
    EXPECT_FALSE(saved) << saved.text();
  }
  std::lock_guard lock(shotsMu);
  shotNamed(name).scaled = true;
}

void keepForcedColorsScreenshot(const std::string& name) {
  std::optional<std::string> dir = screenshotDir();
  if (!dir) return;
  ASSERT_FALSE(browser().emulateForcedColors(true));
  Error saved = browser().screenshot(*dir + "/" + name + "@contraste.png", 1.0);
  EXPECT_FALSE(saved) << saved.text();
  EXPECT_FALSE(browser().emulateForcedColors(false));
  std::lock_guard lock(shotsMu);
  shotNamed(name).forcedColors = true;
}

void expectFitsItsWindow() {
  nlohmann::json sizes = inPage(
      "[document.documentElement.scrollWidth, window.innerWidth,"
      " document.documentElement.scrollHeight, window.innerHeight]");
  ASSERT_TRUE(sizes.is_array());
  EXPECT_LE(sizes[0].get<double>(), sizes[1].get<double>()) << "the page is wider than its window";
  // The height fit stops 24 pixels short of the work area's height, frame included.
  uiRect work = browser().workArea(), window = browser().windowRect();
  bool clamped = window.bottom - window.top >= work.bottom - work.top - kWorkAreaGap;
  if (!clamped) {
    EXPECT_LE(sizes[2].get<double>(), sizes[3].get<double>() + 1) << "the window cut the page";
  }
}

void expectWindow(const std::u16string& title, int cssWidth, int cssHeight) {
  const double scale = kBrowserDPI / 96.0;
  EXPECT_EQ(browser().title(), title);
  uiRect client = browser().clientRect();
  EXPECT_EQ(client.right, cssToPhysical(cssWidth, scale));
  EXPECT_GE(client.bottom, cssToPhysical(cssHeight, scale));
}

void closeOpenDialog() {
  uiCloseDialog(uiCurrent());
  drainUIThread();
}

}  // namespace orvane
