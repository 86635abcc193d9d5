/*
 * Turns a format string and typed arguments into text in one left-to-right pass. formatInternal
 * consumes the arguments in order, one per verb, and checks each verb against the argument's kind
 * before writing it. Mismatched, missing and leftover arguments are written into the text as
 * diagnostics rather than reported. The three public functions differ only in the escape function
 * and in whether the first wrapped error becomes a cause.
 */
#include "base/format.h"

#include <vector>

namespace orvane {
namespace {

const char* kindName(FormatArg::Kind kind) {
  switch (kind) {
    case FormatArg::Kind::kText:
      return "string";
    case FormatArg::Kind::kInteger:
      return "int";
    case FormatArg::Kind::kError:
      return "error";
  }
  return "?";
}

using Escape = std::string (*)(std::string_view);

std::string keepAsIs(std::string_view text) { return std::string(text); }

// Writes an argument as %v would. The escape reaches only texts, an error's text included;
// integers and the "<nil>" of an empty error are written unescaped.
std::string defaultForm(const FormatArg& arg, Escape escape) {
  switch (arg.kind()) {
    case FormatArg::Kind::kText:
      return escape(arg.text());
    case FormatArg::Kind::kInteger:
      return std::to_string(arg.integer());
    case FormatArg::Kind::kError:
      return arg.error() ? escape(arg.error().text()) : "<nil>";
  }
  return {};
}

// An unknown verb fits no kind, so "%x" with 5 becomes "%!x(int=5)".
bool verbFits(char verb, FormatArg::Kind kind) {
  switch (verb) {
    case 'v':
      return true;
    case 's':
      return kind != FormatArg::Kind::kInteger;
    case 'd':
      return kind == FormatArg::Kind::kInteger;
    case 'w':
      return kind == FormatArg::Kind::kError;
  }
  return false;
}

struct Formatted {
  std::string text;
  // Points at the caller's Error through its FormatArg, so it is used before the arguments go
  // away, as errorfArgs does.
  const Error* wrapped = nullptr;
};

Formatted formatInternal(std::string_view format, std::initializer_list<FormatArg> args,
                         Escape escape = keepAsIs) {
  Formatted out;
  const FormatArg* next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%') {
      out.text += c;
      continue;
    }
    if (i + 1 == format.size()) {
      out.text += "%!(NOVERB)";
      break;
    }
    char verb = format[++i];
    if (verb == '%') {
      out.text += '%';
      continue;
    }
    // Tracing format("%d of %s", "x"): the text fails %d and gives "%!d(string=x)", then %s finds
    // nothing left and gives "%!s(MISSING)".
    if (next == args.end()) {
      out.text += std::string("%!") + verb + "(MISSING)";
      continue;
    }
    const FormatArg& arg = *next++;
    if (!verbFits(verb, arg.kind())) {
      out.text += std::string("%!") + verb + "(" + kindName(arg.kind()) + "=" +
                  defaultForm(arg, escape) + ")";
      continue;
    }
    // Only the first non-empty error under %w becomes the cause; an empty one prints "<nil>" and
    // leaves the slot to a later %w.
    if (verb == 'w' && out.wrapped == nullptr && arg.error()) out.wrapped = &arg.error();
    out.text += defaultForm(arg, escape);
  }
  // Leftovers are listed in order: format("a", 1, "b") ends as "a%!(EXTRA int=1, string=b)".
  if (next != args.end()) {
    out.text += "%!(EXTRA ";
    for (bool first = true; next != args.end(); ++next, first = false) {
      if (!first) out.text += ", ";
      out.text += std::string(kindName(next->kind())) + "=" + defaultForm(*next, escape);
    }
    out.text += ")";
  }
  return out;
}

}  // namespace

std::string formatArgs(std::string_view format, std::initializer_list<FormatArg> args) {
  return formatInternal(format, args).text;
}

std::string formatArgsEscaped(std::string_view format, std::initializer_list<FormatArg> args,
                              std::string (*escapeArg)(std::string_view)) {
  return formatInternal(format, args, escapeArg).text;
}

Error errorfArgs(std::string_view format, std::initializer_list<FormatArg> args) {
  Formatted f = formatInternal(format, args);
  if (f.wrapped != nullptr) return Error::wrapping(std::move(f.text), *f.wrapped);
  return Error::make(std::move(f.text));
}

}  // namespace orvane
