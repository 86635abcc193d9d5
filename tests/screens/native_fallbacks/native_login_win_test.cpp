// The sign-in where no page can be shown, for real under Wine: doLogin opens the system's
// entry and password dialogs and an error box, a person types into them and presses their
// buttons, and the answer comes from the development backend through WinHTTP.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "backend/login_prompt.h"
#include "backend/session.h"
#include "screens/ui_screens.h"
#include "tests/backend/test_server.h"
#include "tests/core/config_fixture.h"
#include "tests/support/seams.h"
#include "tests/ui/fake_host.h"
#include "tests/win/dialog_driver.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

const std::string kLoginTitle = "Orvane Connect — Login";

class NativeSignInUnderWine : public ::testing::Test {
 protected:
  NativeSignInUnderWine() {
    host.createSucceeds = false;  // no WebView2: the dialogs of the system
    installLoginPrompt();
  }
  ~NativeSignInUnderWine() override {
    replaceLoginPrompt(nullptr);
    closeOpenDialogs();
  }

  // doLogin on a task of its own, as the flows call it; the test plays the person.
  std::future<bool> startLogin(Config& c) {
    c.APIURL = testServer().https();
    return std::async(std::launch::async, [&c] { return doLogin(c); });
  }

  // Types `text` into the open entry dialog titled kLoginTitle and presses Enter.
  void answerEntry(const std::string& prompt, const std::string& text, bool hidden) {
    std::optional<DialogDriver> dialog = waitForDialog(kLoginTitle);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->texts(), std::vector<std::string>{prompt});
    EXPECT_EQ(dialog->editHidesInput(), hidden);
    ASSERT_TRUE(dialog->activate());
    ASSERT_TRUE(waitUntil([&] { return dialog->focus() == dialog->child("Edit"); }));
    dialog->type(text);
    ASSERT_TRUE(waitUntil([&] { return dialog->editText() == text; })) << dialog->editText();
    dialog->pressKey(VK_RETURN);
    EXPECT_TRUE(dialog->waitUntilClosed());
  }

  FakeHost host;
  ScopedSeam<HostWindow> hostSeam{replaceHostWindow, host};
  ConfigFixture files;
  ScopedSeam<HttpTransport> transport{replaceHttpTransport, transportUnderTest()};
};

TEST_F(NativeSignInUnderWine, SignsInWithWhatIsTypedAndStoresTheToken) {
  Config c = loadConfig();
  std::future<bool> login = startLogin(c);
  answerEntry("E-mail da sua conta Orvane:", "demo@orvane.test", false);
  answerEntry("Senha:", "demo123", true);
  ASSERT_EQ(login.wait_for(20s), std::future_status::ready);
  EXPECT_TRUE(login.get());
  EXPECT_EQ(c.BackendToken.rfind("dev-", 0), 0u) << c.BackendToken;
  EXPECT_EQ(loadConfig().BackendToken, c.BackendToken);
}

TEST_F(NativeSignInUnderWine, AWrongPasswordShowsTheBackendsTextAndSignsNothingIn) {
  Config c = loadConfig();
  std::future<bool> login = startLogin(c);
  answerEntry("E-mail da sua conta Orvane:", "demo@orvane.test", false);
  answerEntry("Senha:", "errada", true);
  std::optional<DialogDriver> error = waitForDialog("Orvane Connect", 20000);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->texts(), std::vector<std::string>{"E-mail ou senha incorretos."});
  EXPECT_TRUE(error->showsIcon());
  error->clickButtonByMessage("OK");
  ASSERT_EQ(login.wait_for(20s), std::future_status::ready);
  EXPECT_FALSE(login.get());
  EXPECT_TRUE(c.BackendToken.empty());
  EXPECT_TRUE(loadConfig().BackendToken.empty());
}

TEST_F(NativeSignInUnderWine, ClosingTheEntryEndsTheSignIn) {
  Config c = loadConfig();
  std::future<bool> login = startLogin(c);
  std::optional<DialogDriver> dialog = waitForDialog(kLoginTitle);
  ASSERT_TRUE(dialog);
  dialog->closeFromTitleBar();
  ASSERT_EQ(login.wait_for(20s), std::future_status::ready);
  EXPECT_FALSE(login.get());
  EXPECT_TRUE(openDialogs().empty());
}

}  // namespace
}  // namespace orvane
