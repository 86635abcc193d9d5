// The login screen, and the sign-in prompt it puts behind doLogin together with the native
// entry, password and message dialogs.
#include <thread>

#include "backend/login_prompt.h"
#include "core/product.h"
#include "platform/dialogs.h"
#include "screens/page_kit.h"
#include "screens/pages.h"
#include "screens/ui_screens.h"
#include "ui/ui_js.h"

namespace orvane {
namespace {

// One sign-in attempt on a worker task. Everything it uses is its own (the attempt, the
// result slot, the handle), so an attempt that ends after the window has closed still runs
// to its end: what the attempt did (a token stored) stands, its report into the closed
// page is dropped, and the screen's result stays as the window left it.
void startAttempt(LoginAttempt attempt, std::shared_ptr<uiResult<bool>> ok, uiHandle h,
                  std::string email, std::string password) {
  std::thread([attempt = std::move(attempt), ok = std::move(ok), h = std::move(h),
               email = std::move(email), password = std::move(password)] {
    std::string failure = attempt(email, password);
    if (failure.empty()) {
      ok->answer(h, true);
    } else {
      h.Eval("window.loginFailed(" + uiJS(failure) + ")");
    }
  }).detach();
}

class ScreensLoginPrompt final : public LoginPrompt {
 public:
  Result<bool> loginPage(const Attempt& attempt) override { return uiLogin(attempt); }
  std::optional<std::string> askEntry(const std::string& title,
                                      const std::string& prompt) override {
    return nativeDialogs().entry(title, prompt);
  }
  std::optional<std::string> askPassword(const std::string& title) override {
    return nativeDialogs().password(title);
  }
  void showError(const std::string& title, const std::string& text) override {
    nativeDialogs().message(DialogKind::kError, title, text);
  }
};

}  // namespace

Result<bool> uiLogin(LoginAttempt attempt) {
  std::string body = fillTokens(pageTemplate(loginHTML(), loginJS()),
                                {{"__SUPPORT__", htmlEscape(kSupportEmail)}});
  auto ok = makeResult(false);
  uiOpts o;
  o.title = "Orvane Connect — Login";
  o.width = 400;
  o.height = 550;
  o.html = uiPage(loginCSS(), body);
  o.binds = [ok, attempt = std::move(attempt)](const uiHandle& h) {
    return uiHandlers{{"goLogin", uiAction2([ok, attempt, h](const std::string& email,
                                                             const std::string& password) {
                         startAttempt(attempt, ok, h, email, password);
                       })},
                      // Escape: the dialog ends as when its window is closed, signed in or not.
                      {"goClose", uiAction([h] { h.Close(); })}};
  };
  if (Error err = runUI(std::move(o))) return {false, err};
  return {ok->get(), {}};
}

void installLoginPrompt() {
  static ScreensLoginPrompt prompt;
  replaceLoginPrompt(&prompt);
}

}  // namespace orvane
