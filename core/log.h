#pragma once
// The diagnostic log: one time-stamped line per call, appended to appPaths().logPath.
// Never write a password, token or tunnel configuration into it.
#include <string>
#include <string_view>

#include "base/format.h"
#include "base/text.h"
#include "platform/clock.h"

namespace orvane {

inline constexpr std::uint64_t kLogSizeLimit = 1'048'576;

// "YYYY-MM-DD hh:mm:ss"
std::string logTimestamp(const LocalTime& t);

// Appends "<time stamp> <message>\n" with one write; every failure is silent.
void logMessage(std::string_view message);

// One line of the format with its arguments. Control characters in the arguments (router
// names, server messages, error texts: values from outside) are escaped: do not let a value
// break the line, or it could forge lines of its own. The format's own text is kept.
template <class... Args>
void logf(std::string_view fmt, const Args&... args) {
  logMessage(formatArgsEscaped(fmt, {FormatArg(args)...}, escapeControlCharacters));
}

}  // namespace orvane
