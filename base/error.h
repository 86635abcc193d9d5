#pragma once
// Failures as values. An empty Error means success; a wrapped error keeps its cause so
// that callers can ask whether a failure is, or wraps, a known sentinel error.
#include <memory>
#include <string>

namespace orvane {

class Error {
 public:
  Error() = default;  // no error

  // A new error with exactly this text. Two calls give two distinct errors.
  static Error make(std::string text);
  // An error whose text is `text` and whose cause is `cause` (used by errorf's %w).
  static Error wrapping(std::string text, const Error& cause);

  explicit operator bool() const { return node_ != nullptr; }
  // The text the user or the log sees; empty when there is no error.
  const std::string& text() const;
  // True when this error is `sentinel` itself or wraps it, compared by identity.
  bool is(const Error& sentinel) const;

 private:
  struct Node {
    std::string text;
    std::shared_ptr<const Node> cause;
  };
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

// A result together with its error; `value` is meaningful only when `err` is empty.
template <class T>
struct Result {
  T value{};
  Error err;
  bool ok() const { return !err; }
};

}  // namespace orvane
