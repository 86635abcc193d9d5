// The login screen in the real browser, typed into and clicked as a person does, and the
// sign-in through it against the development backend.
#include <condition_variable>
#include <mutex>

#include "backend/login_prompt.h"
#include "backend/session.h"
#include "screens/ui_screens.h"
#include "tests/backend/test_server.h"
#include "tests/screens/keyboard.h"
#include "tests/screens/screen_fixture.h"

namespace orvane {
namespace {

using Login = ScreenTest;

// A sign-in function whose attempts the test answers one by one: each attempt is recorded
// and waits until the test gives its result.
class Attempts {
 public:
  LoginAttempt function() {
    return [this](const std::string& email, const std::string& password) {
      std::unique_lock lock(mu_);
      tried_.push_back(email + "|" + password);
      cv_.notify_all();
      cv_.wait(lock, [&] { return !answers_.empty(); });
      std::string answer = answers_.front();
      answers_.erase(answers_.begin());
      ++ended_;
      cv_.notify_all();
      return answer;
    };
  }
  void answer(const std::string& result) {
    std::lock_guard lock(mu_);
    answers_.push_back(result);
    cv_.notify_all();
  }
  // Waits until `count` attempts have started, or ended.
  std::vector<std::string> waitForTries(size_t count) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, std::chrono::seconds(15), [&] { return tried_.size() >= count; });
    return tried_;
  }
  bool waitForEnded(int count) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(15), [&] { return ended_ >= count; });
  }
  std::vector<std::string> tried() {
    std::lock_guard lock(mu_);
    return tried_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> tried_;
  std::vector<std::string> answers_;
  int ended_ = 0;
};

const char* kLoginPage = "!!document.getElementById('ok')";

void clickAndType(const std::string& selector, const std::string& text) {
  ASSERT_FALSE(browser().click(selector));
  ASSERT_FALSE(browser().type(text));
}

TEST_F(Login, ChecksTheFieldsThenSignsInAfterAFailedAttemptWithoutRetyping) {
  Attempts attempts;
  Screen<Result<bool>> screen([&] { return uiLogin(attempts.function()); });
  waitForPage(kLoginPage);
  expectWindow(u"Orvane Connect — Login", 400, 550);
  EXPECT_EQ(inPage("document.activeElement.id"), "email");  // autofocus
  EXPECT_EQ(inPage("document.querySelector('.foot').textContent"),
            "Suporte: suporte@orvane.com.br");
  EXPECT_EQ(inPage("document.getElementById('eye').title"), "Mostrar senha");
  expectFitsItsWindow();
  keepScreenshot("login");

  // Empty fields never reach the sign-in; an e-mail of blanks is empty.
  ASSERT_FALSE(browser().click("#ok"));
  EXPECT_TRUE(
      browser().waitInPage("document.getElementById('err').textContent==='Informe seu e-mail.'"));
  keepScreenshot("login-informe-email");
  clickAndType("#email", "   ");
  ASSERT_FALSE(browser().pressEnter());
  EXPECT_TRUE(
      browser().waitInPage("document.getElementById('err').textContent==='Informe seu e-mail.'"));
  clickAndType("#email", "ana@orvane.com.br ");
  ASSERT_FALSE(browser().click("#ok"));
  EXPECT_TRUE(
      browser().waitInPage("document.getElementById('err').textContent==='Informe sua senha.'"));

  // Enter submits; the password goes as typed, blanks included, the e-mail trimmed.
  clickAndType("#pw", " s3nh@ <&> ");
  ASSERT_FALSE(browser().pressEnter());
  EXPECT_EQ(attempts.waitForTries(1), std::vector<std::string>{"ana@orvane.com.br| s3nh@ <&> "});
  EXPECT_TRUE(browser().waitInPage("document.getElementById('ok').disabled"));
  EXPECT_EQ(textOf("ok"), "Entrando...");
  EXPECT_EQ(inPage("document.querySelectorAll('#ok .spin').length"), 1);
  EXPECT_EQ(textOf("err"), "");
  keepScreenshot("login-entrando");
  // A disabled button submits nothing, by Enter or by a click.
  ASSERT_FALSE(browser().click("#pw"));
  ASSERT_FALSE(browser().pressEnter());
  ASSERT_FALSE(browser().click("#ok"));

  attempts.answer("E-mail ou senha incorretos.");
  EXPECT_TRUE(browser().waitInPage("!document.getElementById('ok').disabled"));
  EXPECT_EQ(textOf("ok"), "Entrar");
  EXPECT_EQ(textOf("err"), "E-mail ou senha incorretos.");
  EXPECT_EQ(inPage("document.getElementById('email').value"), "ana@orvane.com.br");
  EXPECT_EQ(inPage("document.getElementById('pw').value"), " s3nh@ <&> ");
  keepScreenshot("login-falhou");

  // The eye shows the password and hides it again, keeping the focus in the field.
  ASSERT_FALSE(browser().click("#eye"));
  EXPECT_EQ(inPage("document.getElementById('pw').type"), "text");
  EXPECT_EQ(textOf("eye"), "🙈");
  EXPECT_EQ(inPage("document.activeElement.id"), "pw");
  keepScreenshot("login-senha-visivel");
  ASSERT_FALSE(browser().click("#eye"));
  EXPECT_EQ(inPage("document.getElementById('pw').type"), "password");
  EXPECT_EQ(textOf("eye"), "👁");

  ASSERT_FALSE(browser().click("#ok"));
  attempts.answer("");
  Result<bool> signedIn = screen.result();
  EXPECT_FALSE(signedIn.err);
  EXPECT_TRUE(signedIn.value);
  EXPECT_EQ(attempts.tried(), (std::vector<std::string>{"ana@orvane.com.br| s3nh@ <&> ",
                                                        "ana@orvane.com.br| s3nh@ <&> "}));
}

TEST_F(Login, FailureTextsShowLiterally) {
  Attempts attempts;
  Screen<Result<bool>> screen([&] { return uiLogin(attempts.function()); });
  waitForPage(kLoginPage);
  clickAndType("#email", "ana@orvane.com.br");
  clickAndType("#pw", "x");
  ASSERT_FALSE(browser().click("#ok"));
  attempts.answer(kHostile + " " + kLongName);
  EXPECT_TRUE(browser().waitInPage("!document.getElementById('ok').disabled"));
  EXPECT_EQ(textOf("err"), kHostile + " " + kLongName);
  EXPECT_EQ(inPage("document.querySelectorAll('b').length"), 0);
  expectFitsItsWindow();
  keepScreenshot("login-erro-hostil");
  // The page's own words when the message is missing.
  inPage("window.loginFailed(null)");
  EXPECT_EQ(textOf("err"), "E-mail ou senha incorretos.");
  browser().pressCloseButton();
  Result<bool> closed = screen.result();
  EXPECT_FALSE(closed.err);
  EXPECT_FALSE(closed.value);
}

TEST_F(Login, ClosingDuringAnAttemptReturnsFalseAndTheLateAnswerTouchesNothing) {
  Attempts attempts;
  Screen<Result<bool>> screen([&] { return uiLogin(attempts.function()); });
  waitForPage(kLoginPage);
  clickAndType("#email", "ana@orvane.com.br");
  clickAndType("#pw", "errada");
  ASSERT_FALSE(browser().click("#ok"));
  attempts.waitForTries(1);
  browser().pressCloseButton();
  Result<bool> closed = screen.result();
  EXPECT_FALSE(closed.err);
  EXPECT_FALSE(closed.value);

  // The attempt ends while the next screen is open: its failure report is dropped.
  Screen<void> next([] { showMsg("info", "Próxima", "tela"); });
  waitForPage("document.getElementById('t').textContent==='Próxima'");
  attempts.answer("E-mail ou senha incorretos.");
  ASSERT_TRUE(attempts.waitForEnded(1));
  drainUIThread();
  EXPECT_EQ(textOf("t"), "Próxima");
  EXPECT_FALSE(next.returned());
  ASSERT_FALSE(browser().click(".okbtn"));
  next.result();
}

// The fields' state as a screen reader is given it: "email=<invalid> pw=<invalid>".
std::string invalidFields() {
  return "email=" +
         accessibleProperty(accessibleNodeOf("document.getElementById('email')"), "invalid") +
         " pw=" + accessibleProperty(accessibleNodeOf("document.getElementById('pw')"), "invalid");
}

// With the keyboard alone, from the first key: the e-mail field has the keyboard, Tab goes
// field by field, Enter signs in, Space works the eye, Escape gives up; every error is read
// out at once, names the fields it is about and puts the keyboard in the field to mend.
TEST_F(Login, TheKeyboardAloneSignsIn) {
  Attempts attempts;
  Screen<Result<bool>> screen([&] { return uiLogin(attempts.function()); });
  waitForPage(kLoginPage);
  EXPECT_EQ(initialFocus(), "textbox E-mail");
  nlohmann::json error = accessibleNodeOf("document.getElementById('err')");
  EXPECT_EQ(accessibleProperty(error, "live"), "assertive");
  EXPECT_EQ(accessibleDescription(accessibleNodeOf("document.getElementById('pw')")), "");
  expectReadableAndLegible("login");
  EXPECT_EQ(tabStops(), (std::vector<std::string>{"textbox E-mail", "textbox Senha",
                                                  "button Mostrar senha", "button Entrar"}));

  struct Step {
    std::vector<std::string> keys;
    std::string typed;  // typed after the keys
    std::string error, invalid, focused;
  } steps[] = {
      {{"Tab", "Enter"}, "", "Informe seu e-mail.", "email=true pw=false", "textbox E-mail"},
      {{}, "ana@orvane.com.br", "Informe seu e-mail.", "email=true pw=false", "textbox E-mail"},
      {{"Enter"}, "", "Informe sua senha.", "email=false pw=true", "textbox Senha"},
      {{}, "s3nha", "Informe sua senha.", "email=false pw=true", "textbox Senha"},
      // The eye: its name says what pressing it does, its pressed state what it did, and
      // the keyboard goes back to the password.
      {{"Tab", "Space"}, "", "Informe sua senha.", "email=false pw=true", "textbox Senha"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.error + " " + step.typed);
    pressKeys(step.keys);
    if (!step.typed.empty()) {
      ASSERT_FALSE(browser().type(step.typed));
    }
    EXPECT_EQ(textOf("err"), step.error);
    EXPECT_EQ(invalidFields(), step.invalid);
    EXPECT_EQ(focusedControl(), step.focused);
  }
  nlohmann::json eye = accessibleNodeOf("document.getElementById('eye')");
  EXPECT_EQ(accessibleProperty(eye, "pressed"), "true");
  EXPECT_EQ(inPage("document.getElementById('eye').getAttribute('aria-label')"), "Ocultar senha");
  EXPECT_EQ(inPage("document.getElementById('eye').title"), "Ocultar senha");
  EXPECT_EQ(inPage("document.getElementById('pw').type"), "text");
  keepScreenshot("login-teclado-senha-visivel");

  // Enter signs in; a refusal is read out, marks both fields and gives the keyboard back.
  pressKeys({"Enter"});
  EXPECT_EQ(attempts.waitForTries(1), std::vector<std::string>{"ana@orvane.com.br|s3nha"});
  attempts.answer("E-mail ou senha incorretos.");
  EXPECT_TRUE(browser().waitInPage("!document.getElementById('ok').disabled"));
  EXPECT_EQ(textOf("err"), "E-mail ou senha incorretos.");
  EXPECT_EQ(invalidFields(), "email=true pw=true");
  EXPECT_EQ(focusedControl(), "textbox Senha");
  // A failure that is not about the fields marks none of them.
  inPage("window.loginFailed('Não foi possível conectar ao servidor. Verifique sua internet.')");
  EXPECT_EQ(invalidFields(), "email=false pw=false");

  // Escape gives up, as closing the window does.
  pressKeys({"Escape"});
  Result<bool> closed = screen.result();
  EXPECT_FALSE(closed.err);
  EXPECT_FALSE(closed.value);
}

// A sign-in from the keyboard that the button starts: the button loses the keyboard while
// it is busy, and a refusal gives the keyboard to the password.
TEST_F(Login, TheEntrarButtonPressedFromTheKeyboard) {
  Attempts attempts;
  Screen<Result<bool>> screen([&] { return uiLogin(attempts.function()); });
  waitForPage(kLoginPage);
  ASSERT_EQ(initialFocus(), "textbox E-mail");
  ASSERT_FALSE(browser().type("ana@orvane.com.br"));
  pressKeys({"Tab"});
  ASSERT_FALSE(browser().type("segredo"));
  pressKeys({"Tab", "Tab", "Space"});
  attempts.waitForTries(1);
  attempts.answer("");
  Result<bool> signedIn = screen.result();
  EXPECT_TRUE(signedIn.value);

  Screen<Result<bool>> again([&] { return uiLogin(attempts.function()); });
  waitForPage(kLoginPage);
  ASSERT_EQ(initialFocus(), "textbox E-mail");
  ASSERT_FALSE(browser().type("ana@orvane.com.br"));
  pressKeys({"Tab"});
  ASSERT_FALSE(browser().type("errada"));
  pressKeys({"Tab", "Tab", "Enter"});
  attempts.waitForTries(2);
  attempts.answer("E-mail ou senha incorretos.");
  EXPECT_TRUE(browser().waitInPage("!document.getElementById('ok').disabled"));
  EXPECT_EQ(focusedControl(), "textbox Senha");
  // A refusal that comes back before the browser has moved the keyboard off the disabled
  // button (in the same task as the press): the password gets it all the same.
  pressKeys({"Tab", "Tab"});
  ASSERT_EQ(focusedControl(), "button Entrar");
  inPage(
      "(function(){document.getElementById('ok').disabled=true;"
      "window.loginFailed('E-mail ou senha incorretos.');return true;})()");
  EXPECT_EQ(focusedControl(), "textbox Senha");
  pressKeys({"Escape"});
  EXPECT_FALSE(again.result().value);
}

// The sign-in prompt of the program, with the end of each attempt made visible to the test.
class WatchedPrompt final : public LoginPrompt {
 public:
  Result<bool> loginPage(const Attempt& attempt) override {
    return uiLogin([this, attempt](const std::string& email, const std::string& password) {
      count(started);
      std::string result = attempt(email, password);
      count(ended);
      return result;
    });
  }
  std::optional<std::string> askEntry(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> askPassword(const std::string&) override { return std::nullopt; }
  void showError(const std::string&, const std::string&) override {}
  bool waitForStarted(int count) { return waitFor(started, count); }
  bool waitForEnded(int count) { return waitFor(ended, count); }
  int endedSoFar() {
    std::lock_guard lock(mu);
    return ended;
  }

 private:
  void count(int& counter) {
    std::lock_guard lock(mu);
    ++counter;
    cv.notify_all();
  }
  bool waitFor(const int& counter, int count) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(15), [&] { return counter >= count; });
  }

  std::mutex mu;
  std::condition_variable cv;
  int started = 0, ended = 0;
};

class LoginAgainstTheBackend : public ScreenTest {
 protected:
  LoginAgainstTheBackend() { installLoginPrompt(); }
  ~LoginAgainstTheBackend() override { replaceLoginPrompt(nullptr); }
  Config config(const std::string& apiPath = "") {
    Config c = loadConfig();
    c.APIURL = testServer().https() + apiPath;
    return c;
  }
  ScopedSeam<HttpTransport> transport{replaceHttpTransport, transportUnderTest()};
};

TEST_F(LoginAgainstTheBackend, DoLoginSignsInThroughThePage) {
  Config c = config();
  Screen<bool> screen([&c] { return doLogin(c); });
  waitForPage(kLoginPage);
  clickAndType("#email", "demo@orvane.test");
  clickAndType("#pw", "errada");
  ASSERT_FALSE(browser().pressEnter());
  EXPECT_TRUE(browser().waitInPage(
      "document.getElementById('err').textContent==='E-mail ou senha incorretos.'"));
  // The password typed again over the old one, the e-mail kept.
  ASSERT_FALSE(browser().click("#pw"));
  inPage("document.getElementById('pw').select()");
  ASSERT_FALSE(browser().type("demo123"));
  ASSERT_FALSE(browser().click("#ok"));
  EXPECT_TRUE(screen.result());
  EXPECT_EQ(c.BackendToken.rfind("dev-", 0), 0u) << c.BackendToken;
  EXPECT_EQ(loadConfig().BackendToken, c.BackendToken);
}

TEST_F(LoginAgainstTheBackend, ASignInFinishingAfterTheWindowClosedStillStoresItsToken) {
  WatchedPrompt watched;
  ScopedSeam<LoginPrompt> seam{replaceLoginPrompt, watched};
  {
    // The answer comes slowly, in pieces; the user closes the window meanwhile.
    auto caller = std::make_shared<Config>(config("/_fault/slow=300"));
    Screen<bool> screen([caller] { return doLogin(*caller); });
    waitForPage(kLoginPage);
    clickAndType("#email", "demo@orvane.test");
    clickAndType("#pw", "demo123");
    ASSERT_FALSE(browser().click("#ok"));
    // The page's call reaches the program a moment after the click: closed before it, the
    // window would have started no sign-in at all.
    ASSERT_TRUE(watched.waitForStarted(1));
    browser().pressCloseButton();
    EXPECT_FALSE(screen.result());
    EXPECT_EQ(caller->BackendToken, "");
    EXPECT_EQ(watched.endedSoFar(), 0);  // still waiting for the answer
  }                                      // the caller and its record are gone
  ASSERT_TRUE(watched.waitForEnded(1));
  EXPECT_EQ(loadConfig().BackendToken.rfind("dev-", 0), 0u);
}

}  // namespace
}  // namespace orvane
