#include "platform/process.h"

#include "platform/seam.h"

namespace orvane {
namespace {
SeamSlot<ProcessRunner> slot(platformProcessRunner);
}

ProcessRunner& processRunner() { return slot.get(); }
Result<std::string> ProcessRunner::programFilesDirectory() {
  return platformProgramFilesDirectory();
}
void replaceProcessRunner(ProcessRunner* replacement) { slot.replace(replacement); }

const Error& errShellExecute() {
  static const Error err = Error::make("ShellExecuteEx falhou (UAC cancelado?)");
  return err;
}

std::string quoteWindowsArgument(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string_view::npos) {
    return std::string(arg);
  }
  // Inside quotes, backslashes are literal except in front of a double quote: there they
  // are doubled, and the quote itself gets one more, so the program reads them back as
  // written. Backslashes before the closing quote are doubled for the same reason.
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

std::string joinWindowsArguments(const std::vector<std::string>& args) {
  std::string joined;
  for (const std::string& arg : args) {
    if (!joined.empty()) joined += ' ';
    joined += quoteWindowsArgument(arg);
  }
  return joined;
}

std::vector<std::string> splitWindowsArguments(std::string_view tail) {
  std::vector<std::string> args;
  size_t i = 0;
  while (true) {
    while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
    if (i == tail.size()) return args;
    std::string arg;
    bool quoted = false;
    for (; i < tail.size() && (quoted || (tail[i] != ' ' && tail[i] != '\t')); ++i) {
      size_t backslashes = 0;
      while (i < tail.size() && tail[i] == '\\') {
        ++backslashes;
        ++i;
      }
      if (i == tail.size() || tail[i] != '"') {
        arg.append(backslashes, '\\');
        if (i == tail.size()) break;
        if (!quoted && (tail[i] == ' ' || tail[i] == '\t')) break;
        arg += tail[i];
        continue;
      }
      arg.append(backslashes / 2, '\\');
      if (backslashes % 2 == 1) {
        arg += '"';
      } else if (quoted && i + 1 < tail.size() && tail[i + 1] == '"') {
        arg += '"';  // "" inside quotes: one quote, and the quotes stay open
        ++i;
      } else {
        quoted = !quoted;
      }
    }
    args.push_back(std::move(arg));
  }
}

}  // namespace orvane
