// Sign-in against the development backend, and the sign-in dialogue with a fake prompt.
#include <gtest/gtest.h>

#include <memory>

#include "backend/login_prompt.h"
#include "backend/session.h"
#include "platform/fake/fake_http.h"
#include "platform/files.h"
#include "tests/backend/test_server.h"
#include "tests/core/config_fixture.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

// These are the credentials the development backend accepts in these tests. Wrong-password cases
// use "errada" instead.
constexpr const char* kUser = "demo@orvane.test";
constexpr const char* kPassword = "demo123";

// config() reads the configuration stored in the ConfigFixture directory and points APIURL at the
// test server's https address plus an optional fault path. The real transport under test stays
// installed for the whole fixture.
class SignIn : public ::testing::Test {
 protected:
  Config config(const std::string& apiPath = "") {
    Config c = loadConfig();
    c.APIURL = testServer().https() + apiPath;
    return c;
  }
  bool logWritten() const { return fileExists(files.dir.file("log.txt")); }

  ConfigFixture files;
  ScopedSeam<HttpTransport> transport{replaceHttpTransport, transportUnderTest()};
};

// Tabs and spaces around the e-mail are trimmed. An empty return means success. The "dev-" token
// is set on the Config that was passed in and also saved, as a fresh loadConfig shows.
TEST_F(SignIn, SuccessStoresAndSavesTheToken) {
  Config c = config();
  EXPECT_EQ(tryLogin(c, "  demo@orvane.test\t", kPassword), "");
  EXPECT_EQ(c.BackendToken.rfind("dev-", 0), 0u) << c.BackendToken;
  EXPECT_EQ(loadConfig().BackendToken, c.BackendToken);
  EXPECT_FALSE(logWritten());
}

// The first two cases have a blank field, where the no-break space counts as blank. Any
// non-success status, 404 and 500 included, and even one whose body stalls, reads as wrong
// credentials. A 200 whose body lacks a string token, is malformed, is nested too deeply, or is
// 200 MB counts as an invalid answer. A form redirected to plain http reads as no connection.
TEST_F(SignIn, EachFailureHasItsText) {
  struct Case {
    const char* what;
    std::string apiPath, email, password, expected;
  } cases[] = {
      {"blank e-mail", "", " \t\u00a0", kPassword, kLoginMissingFields},
      {"no password", "", kUser, "", kLoginMissingFields},
      {"wrong password", "", kUser, "errada", kLoginWrongCredentials},
      {"status 500", "/_fault/status=500", kUser, kPassword, kLoginWrongCredentials},
      {"status 404", "/_fault/status=404", kUser, kPassword, kLoginWrongCredentials},
      // The status alone decides: a refusal whose body never ends is still a refusal.
      {"refusal with a stalled body", "/_fault/status=401,stall=body", kUser, kPassword,
       kLoginWrongCredentials},
      {"token is a number", "/_fault/body=wrongtype", kUser, kPassword, kLoginInvalidAnswer},
      {"no token", "/_fault/body=object", kUser, kPassword, kLoginInvalidAnswer},
      {"truncated JSON", "/_fault/body=malformed", kUser, kPassword, kLoginInvalidAnswer},
      {"deep nesting", "/_fault/body=deep", kUser, kPassword, kLoginInvalidAnswer},
      {"200 MB", "/_fault/huge=200000000", kUser, kPassword, kLoginInvalidAnswer},
      // The form with the password is never sent again in clear.
      {"form redirected to plain http", "/_fault/redirect=http,code=307", kUser, kPassword,
       kLoginNoConnection},
  };
  // Each case reloads the configuration, and every failure must leave the in-memory token empty.
  for (const Case& c : cases) {
    Config cfg = config(c.apiPath);
    EXPECT_EQ(tryLogin(cfg, c.email, c.password), c.expected) << c.what;
    EXPECT_EQ(cfg.BackendToken, "") << c.what;
  }
  EXPECT_EQ(loadConfig().BackendToken, "");
  EXPECT_FALSE(logWritten());  // nothing of a sign-in is ever logged
}

// Both an unreachable port and an APIURL that fails to parse give the no-connection text, not
// wrong credentials.
TEST_F(SignIn, NoServerMeansNoConnection) {
  Config c = config();
  c.APIURL = "https://127.0.0.1:1";
  EXPECT_EQ(tryLogin(c, kUser, kPassword), kLoginNoConnection);
  c.APIURL = "not an address";
  EXPECT_EQ(tryLogin(c, kUser, kPassword), kLoginNoConnection);
}

// The scripted 200 has an empty access_token, which counts as an invalid answer. The single
// recorded request still shows the form: the e-mail trimmed, the password kept with its spaces,
// the fields sorted by name, and Content-Type as the only header, so no Authorization goes with a
// sign-in.
TEST(SignInRequest, FormFieldsInNameOrderAndPasswordAsTyped) {
  ConfigFixture files;
  FakeHttpTransport fake;
  ScopedSeam<HttpTransport> seam{replaceHttpTransport, fake};
  fake.answers = {{HttpAnswer{200, "", R"({"access_token":""})", false}, {}}};
  Config c = loadConfig();
  c.APIURL = "https://api.example";
  EXPECT_EQ(tryLogin(c, " eng@x.com ", " s&nha "), kLoginInvalidAnswer);  // empty token
  auto seen = fake.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].exchange.method, "POST");
  EXPECT_EQ(seen[0].exchange.urlText, "https://api.example/auth/login");
  EXPECT_EQ(seen[0].exchange.body, "password=+s%26nha+&username=eng%40x.com");
  ASSERT_EQ(seen[0].exchange.headers.size(), 1u);
  EXPECT_EQ(seen[0].exchange.headers[0].second, "application/x-www-form-urlencoded");
  // A server that accepts and never answers can't keep the sign-in waiting for ever.
  ASSERT_TRUE(seen[0].timeLeft);
  EXPECT_GT(*seen[0].timeLeft, 50s);
}

// Both answers carry a body error. The first has cut-off JSON and the second has complete JSON.
// Both must count as invalid: a body that ended in an error is rejected even when it parses.
TEST(SignInRequest, AnAnswerThatBreaksOffIsInvalidNotLost) {
  ConfigFixture files;
  FakeHttpTransport fake;
  ScopedSeam<HttpTransport> seam{replaceHttpTransport, fake};
  const Error broken = Error::make("POST https://api.example/auth/login: tempo esgotado");
  fake.answers = {{HttpAnswer{200, "", R"({"access_token":"tok)", false, broken}, {}},
                  {HttpAnswer{200, "", R"({"access_token":"tok"})", false, broken}, {}}};
  Config c = loadConfig();
  c.APIURL = "https://api.example";
  EXPECT_EQ(tryLogin(c, kUser, kPassword), kLoginInvalidAnswer);
  EXPECT_EQ(tryLogin(c, kUser, kPassword), kLoginInvalidAnswer);
  EXPECT_EQ(c.BackendToken, "");
}

// loginPage logs "page", then passes each scripted pair to the attempt and stores the message it
// returns. It stops at the first empty message, which means success. Running out of pairs stands
// for the user closing the window. With pageAvailable false it returns an error, and doLogin then
// falls back to the native dialogs. Every call is appended to calls so a test can compare the
// exact sequence.
class FakeLoginPrompt final : public LoginPrompt {
 public:
  Result<bool> loginPage(const Attempt& attempt) override {
    calls.push_back("page");
    if (!pageAvailable) return {false, Error::make("webview2 indisponível")};
    for (const auto& [email, password] : pageTries) {
      pageResults.push_back(attempt(email, password));
      if (pageResults.back().empty()) return {true, {}};
    }
    return {false, {}};  // the user closed the window
  }
  std::optional<std::string> askEntry(const std::string& title,
                                      const std::string& prompt) override {
    calls.push_back("entry " + title + " | " + prompt);
    return entry;
  }
  std::optional<std::string> askPassword(const std::string& title) override {
    calls.push_back("password " + title);
    return password;
  }
  void showError(const std::string& title, const std::string& text) override {
    calls.push_back("error " + title + " | " + text);
  }

  bool pageAvailable = true;
  std::vector<std::pair<std::string, std::string>> pageTries;
  std::vector<std::string> pageResults;
  std::optional<std::string> entry, password;
  std::vector<std::string> calls;
};

// This adds the fake prompt on top of the SignIn fixture, so attempts still reach the real test
// server.
class LoginDialogue : public SignIn {
 protected:
  FakeLoginPrompt prompt;
  ScopedSeam<LoginPrompt> promptSeam{replaceLoginPrompt, prompt};
};

// The wrong pair gives wrong credentials, the empty pair gives missing fields, and the right pair
// gives an empty message, at which point doLogin returns true and saves the token.
TEST_F(LoginDialogue, PageRetriesUntilTheUserSucceedsOrCloses) {
  prompt.pageTries = {{kUser, "errada"}, {"", ""}, {kUser, kPassword}};
  Config c = config();
  EXPECT_TRUE(doLogin(c));
  EXPECT_EQ(prompt.pageResults,
            (std::vector<std::string>{kLoginWrongCredentials, kLoginMissingFields, ""}));
  EXPECT_FALSE(c.BackendToken.empty());
  EXPECT_EQ(loadConfig().BackendToken, c.BackendToken);

  FakeLoginPrompt closing;
  closing.pageTries = {{kUser, "errada"}};
  // This seam replaces the fixture's prompt for the rest of the test. Its only try fails, so the
  // window counts as closed and doLogin returns false.
  ScopedSeam<LoginPrompt> seam{replaceLoginPrompt, closing};
  Config other = config();
  other.BackendToken.clear();
  EXPECT_FALSE(doLogin(other));
  EXPECT_EQ(other.BackendToken, "");
  EXPECT_FALSE(logWritten());
}

// Once the page fails, doLogin asks for the e-mail and then the password, and tries exactly once.
// A cancelled or blank e-mail stops before the password is asked for. A cancelled or empty
// password stops without an error box. Wrong credentials show one error titled "Orvane Connect",
// and success shows nothing more.
TEST_F(LoginDialogue, WithoutPagesTheNativeDialogsGetOneAttempt) {
  const std::string title = "Orvane Connect — Login";
  struct Case {
    const char* what;
    std::optional<std::string> entry, password;
    bool signedIn;
    std::vector<std::string> calls;
  } cases[] = {
      {"cancelled e-mail",
       std::nullopt,
       kPassword,
       false,
       {"page", "entry " + title + " | E-mail da sua conta Orvane:"}},
      {"blank e-mail",
       "   ",
       kPassword,
       false,
       {"page", "entry " + title + " | E-mail da sua conta Orvane:"}},
      {"cancelled password",
       kUser,
       std::nullopt,
       false,
       {"page", "entry " + title + " | E-mail da sua conta Orvane:", "password " + title}},
      {"empty password",
       kUser,
       "",
       false,
       {"page", "entry " + title + " | E-mail da sua conta Orvane:", "password " + title}},
      {"wrong password",
       kUser,
       "errada",
       false,
       {"page", "entry " + title + " | E-mail da sua conta Orvane:", "password " + title,
        std::string("error Orvane Connect | ") + kLoginWrongCredentials}},
      {"right password",
       kUser,
       kPassword,
       true,
       {"page", "entry " + title + " | E-mail da sua conta Orvane:", "password " + title}},
  };
  for (const Case& c : cases) {
    FakeLoginPrompt native;
    native.pageAvailable = false;
    native.entry = c.entry;
    native.password = c.password;
    ScopedSeam<LoginPrompt> seam{replaceLoginPrompt, native};
    Config cfg = config();
    EXPECT_EQ(doLogin(cfg), c.signedIn) << c.what;
    EXPECT_EQ(native.calls, c.calls) << c.what;
    EXPECT_EQ(cfg.BackendToken.empty(), !c.signedIn) << c.what;
  }
}

// The page's attempt runs on a worker task: the user may close the window while it runs,
// and doLogin (with the caller's record) returns before the attempt ends.
class LatePrompt final : public LoginPrompt {
 public:
  // The attempt is kept and the window is reported closed, so the test can run the attempt after
  // doLogin has returned.
  Result<bool> loginPage(const Attempt& attempt) override {
    kept = attempt;
    return {false, {}};  // the window was closed
  }
  std::optional<std::string> askEntry(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> askPassword(const std::string&) override { return std::nullopt; }
  void showError(const std::string&, const std::string&) override {}
  Attempt kept;
};

// The Config given to doLogin is destroyed before the kept attempt runs. The attempt must still
// succeed and save its token to disk, so it cannot depend on the caller's record.
TEST_F(LoginDialogue, AnAttemptEndingAfterTheWindowClosedStillStoresItsToken) {
  LatePrompt late;
  ScopedSeam<LoginPrompt> seam{replaceLoginPrompt, late};
  {
    auto caller = std::make_unique<Config>(config());
    EXPECT_FALSE(doLogin(*caller));
    EXPECT_EQ(caller->BackendToken, "");
  }  // the caller's record is gone
  ASSERT_TRUE(late.kept);
  EXPECT_EQ(late.kept(kUser, kPassword), "");
  EXPECT_EQ(loadConfig().BackendToken.rfind("dev-", 0), 0u);
}

// A non-empty token is taken as it is, with no prompt call. An empty one leads to exactly one page
// call.
TEST_F(LoginDialogue, EnsureTokenAsksOnlyWithoutAToken) {
  Config c = config();
  c.BackendToken = "qualquer";  // never checked until a request answers 401
  EXPECT_TRUE(ensureToken(c));
  EXPECT_TRUE(prompt.calls.empty());

  c.BackendToken.clear();
  prompt.pageTries = {{kUser, kPassword}};
  EXPECT_TRUE(ensureToken(c));
  EXPECT_EQ(prompt.calls, std::vector<std::string>{"page"});
}

// With no prompt replaced through the seam, both doLogin and ensureToken return false.
TEST(LoginPromptDefault, WithoutScreensSignInGivesUpSilently) {
  ConfigFixture files;
  Config c = loadConfig();
  EXPECT_FALSE(doLogin(c));
  EXPECT_FALSE(ensureToken(c));
}

// Blanks are removed at both ends, both ASCII whitespace and Unicode blanks such as the no-break,
// em and ideographic spaces. Inner spaces stay, and non-blank multibyte letters are left
// untouched.
TEST(TrimSpace, RemovesUnicodeBlanksAtBothEnds) {
  EXPECT_EQ(trimSpace(" \t\n a b \r\v\f"), "a b");
  EXPECT_EQ(trimSpace("\u00a0\u2003x\u3000"), "x");
  EXPECT_EQ(trimSpace("\u00a0"), "");
  EXPECT_EQ(trimSpace("ção"), "ção");
}

}  // namespace
}  // namespace orvane
