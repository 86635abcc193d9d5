#include "tests/screens/browser.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "ui/host_testing.h"

namespace orvane {
namespace {

ChromiumHost* theBrowser = nullptr;

class BrowserEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ChromiumHostOptions options;
    options.dpi = kBrowserDPI;
    theBrowser = new ChromiumHost(options);
    replaceHostWindow(theBrowser);
  }
  void TearDown() override {
    uiResetForTests([] { theBrowser->shutdown(); });
    replaceHostWindow(nullptr);
    delete theBrowser;
    theBrowser = nullptr;
  }
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new BrowserEnvironment);

}  // namespace

ChromiumHost& browser() { return *theBrowser; }

uiHandle showPage(uiOpts o, const std::string& loaded) {
  Result<uiHandle> opened = runUIAsync(std::move(o));
  EXPECT_FALSE(opened.err) << opened.err.text();
  EXPECT_TRUE(browser().waitInPage(loaded)) << loaded;
  EXPECT_TRUE(browser().waitForWindow([] { return browser().visible(); }));
  return opened.value;
}

void keepScreenshot(const std::string& name) {
  std::optional<std::string> dir = environmentVariable("ORVANE_SCREENSHOTS");
  if (!dir || dir->empty()) return;
  Error saved = browser().screenshot(*dir + "/" + name + ".png");
  EXPECT_FALSE(saved) << saved.text();
}

}  // namespace orvane
