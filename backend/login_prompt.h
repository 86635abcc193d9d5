#pragma once
// The two faces of the sign-in dialogue, provided by the screens: the login page, and the
// native entry, password and message dialogs used where pages can't be shown.
#include <functional>
#include <optional>
#include <string>

#include "base/error.h"

namespace orvane {

class LoginPrompt {
 public:
  virtual ~LoginPrompt() = default;
  // One sign-in attempt with what the user typed; returns the text to show, empty on success.
  using Attempt = std::function<std::string(const std::string& email, const std::string& password)>;

  // Shows the login page, which calls `attempt` as often as the user tries. True after a
  // successful attempt, false when the user closed the window; an error when pages can't
  // be shown at all.
  virtual Result<bool> loginPage(const Attempt& attempt) = 0;
  // Native dialogs; nullopt when the user cancelled or closed them.
  virtual std::optional<std::string> askEntry(const std::string& title,
                                              const std::string& prompt) = 0;
  virtual std::optional<std::string> askPassword(const std::string& title) = 0;
  virtual void showError(const std::string& title, const std::string& text) = 0;
};

// Until the screens install theirs, no dialogue can be shown and sign-in gives up silently.
LoginPrompt& loginPrompt();
void replaceLoginPrompt(LoginPrompt* prompt);  // the screens at start-up; tests; nullptr restores

}  // namespace orvane
