#pragma once
// printf-style formatting with the verbs this program's messages use:
//   %s a text, %d a decimal integer, %v a value in its default form (an error's text,
//   "<nil>" for no error), %w like %v but errorf keeps the error as the cause, %% a percent.
// Mismatched or missing arguments are written visibly ("%!d(string=x)", "%!s(MISSING)")
// instead of failing, so a wrong format can never lose a log line.
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane {

class FormatArg {
 public:
  enum class Kind { kText, kInteger, kError };

  FormatArg(std::string_view text) : kind_(Kind::kText), text_(text) {}
  FormatArg(const std::string& text) : kind_(Kind::kText), text_(text) {}
  FormatArg(const char* text) : kind_(Kind::kText), text_(text) {}
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) FormatArg(T value)
      : kind_(Kind::kInteger), integer_(static_cast<std::int64_t>(value)) {}
  FormatArg(const Error& error) : kind_(Kind::kError), error_(&error) {}

  Kind kind() const { return kind_; }
  std::string_view text() const { return text_; }
  std::int64_t integer() const { return integer_; }
  const Error& error() const { return *error_; }

 private:
  Kind kind_;
  std::string_view text_;
  std::int64_t integer_ = 0;
  const Error* error_ = nullptr;
};

std::string formatArgs(std::string_view format, std::initializer_list<FormatArg> args);

template <class... Args>
std::string format(std::string_view fmt, const Args&... args) {
  return formatArgs(fmt, {FormatArg(args)...});
}

// Like format, with the text of each argument passed through `escapeArg`; the format's own
// text is kept as it is.
std::string formatArgsEscaped(std::string_view format, std::initializer_list<FormatArg> args,
                              std::string (*escapeArg)(std::string_view));

// An error with the formatted text; the first error argument of a %w becomes its cause.
Error errorfArgs(std::string_view format, std::initializer_list<FormatArg> args);

template <class... Args>
Error errorf(std::string_view fmt, const Args&... args) {
  return errorfArgs(fmt, {FormatArg(args)...});
}

}  // namespace orvane
