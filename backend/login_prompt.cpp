#include "backend/login_prompt.h"

#include "platform/seam.h"

namespace orvane {
namespace {

class NoLoginPrompt final : public LoginPrompt {
 public:
  Result<bool> loginPage(const Attempt&) override {
    return {false, Error::make("tela de login indisponível")};
  }
  std::optional<std::string> askEntry(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> askPassword(const std::string&) override { return std::nullopt; }
  void showError(const std::string&, const std::string&) override {}
};

LoginPrompt& noLoginPrompt() {
  static NoLoginPrompt prompt;
  return prompt;
}

SeamSlot<LoginPrompt> slot(noLoginPrompt);

}  // namespace

LoginPrompt& loginPrompt() { return slot.get(); }
void replaceLoginPrompt(LoginPrompt* prompt) { slot.replace(prompt); }

}  // namespace orvane
