#pragma once
// Native dialogs for tests: every call is recorded, and answered from the queue of answers
// the test set up (cancel when the queue is empty).
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace orvane {

class FakeDialogs final : public NativeDialogs {
 public:
  struct Shown {
    std::string dialog;  // "message", "question", "entry", "password" or "list"
    DialogKind kind = DialogKind::kInformation;  // messages only
    std::string title;
    std::string text;                 // the message, question text, prompt or list text
    std::vector<std::string> labels;  // question: OK and cancel labels; list: the rows
  };
  // An answer: for a question "ok" presses OK and anything else cancels; for an entry or
  // password the text typed (nullopt cancels); for a list the row index as text.
  void answer(std::optional<std::string> reply);

  void message(DialogKind kind, const std::string& title, const std::string& text) override;
  bool question(const std::string& title, const std::string& text, const std::string& okLabel,
                const std::string& cancelLabel) override;
  std::optional<std::string> entry(const std::string& title, const std::string& prompt) override;
  std::optional<std::string> password(const std::string& title) override;
  std::optional<std::size_t> list(const std::string& title, const std::string& text,
                                  const std::vector<std::string>& rows) override;

  std::vector<Shown> shown() const;

 private:
  std::optional<std::string> next(Shown shown);

  mutable std::mutex mu_;
  std::deque<std::optional<std::string>> answers_;
  std::vector<Shown> shown_;
};

}  // namespace orvane
