#include "platform/fake/fake_dialogs.h"

namespace orvane {

void FakeDialogs::answer(std::optional<std::string> reply) {
  std::lock_guard lock(mu_);
  answers_.push_back(std::move(reply));
}

std::optional<std::string> FakeDialogs::next(Shown shown) {
  std::lock_guard lock(mu_);
  shown_.push_back(std::move(shown));
  if (answers_.empty()) return std::nullopt;
  std::optional<std::string> reply = std::move(answers_.front());
  answers_.pop_front();
  return reply;
}

void FakeDialogs::message(DialogKind kind, const std::string& title, const std::string& text) {
  next({"message", kind, title, text, {}});
}

bool FakeDialogs::question(const std::string& title, const std::string& text,
                           const std::string& okLabel, const std::string& cancelLabel) {
  return next({"question", DialogKind::kInformation, title, text, {okLabel, cancelLabel}}) == "ok";
}

std::optional<std::string> FakeDialogs::entry(const std::string& title, const std::string& prompt) {
  return next({"entry", DialogKind::kInformation, title, prompt, {}});
}

std::optional<std::string> FakeDialogs::password(const std::string& title) {
  return next({"password", DialogKind::kInformation, title, "Senha:", {}});
}

std::optional<std::size_t> FakeDialogs::list(const std::string& title, const std::string& text,
                                             const std::vector<std::string>& rows) {
  std::optional<std::string> reply = next({"list", DialogKind::kInformation, title, text, rows});
  if (!reply || reply->empty()) return std::nullopt;
  std::size_t row = std::stoul(*reply);
  if (row >= rows.size()) return std::nullopt;
  return row;
}

std::vector<FakeDialogs::Shown> FakeDialogs::shown() const {
  std::lock_guard lock(mu_);
  return shown_;
}

}  // namespace orvane
