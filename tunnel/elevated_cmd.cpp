#include "tunnel/elevated_cmd.h"

#include <algorithm>

#include "base/format.h"
#include "core/paths.h"
#include "platform/files.h"
#include "platform/process.h"

namespace orvane {
namespace {

bool holdsControlCharacter(std::string_view value) {
  return std::any_of(value.begin(), value.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// In double quotes. (Built by appending: gcc 12 warns wrongly about "\"" + text + "\"".)
std::string inQuotes(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  out += text;
  out += '"';
  return out;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

}  // namespace

std::string ElevatedCmd::commandLine() const { return inQuotes(exe) + " " + parameters; }

std::string cmdSystemTool(std::string_view fileName) {
  return inQuotes(joinPath({processRunner().systemDirectory(), fileName}, '\\'));
}

Result<std::string> cmdQuoted(std::string_view value) {
  // Do not let a "%" through: "%name%" is replaced by a variable the user may define, even
  // between quotes, and a lone one pairs with the loop's "%i".
  if (value.find('%') != std::string_view::npos) {
    return {{}, errorf("\"%%\" não pode ser passado ao cmd.exe: %s", std::string(value))};
  }
  if (value.empty() || value.find('"') != std::string_view::npos || holdsControlCharacter(value) ||
      value.back() == '\\') {
    return {{}, errorf("valor inválido para o cmd.exe: %s", std::string(value))};
  }
  return {inQuotes(value)};
}

Result<std::string> cmdQuotedPath(const std::string& path) {
  if (path.find('%') == std::string::npos) return cmdQuoted(path);
  // Only the folders in their short form when the file's own name is clean, so that the
  // log still names the program ("...\ANA_~ZET\wireguard.exe").
  const size_t slash = path.find_last_of("\\/");
  const bool cleanName = slash != std::string::npos && path.find('%', slash) == std::string::npos;
  std::optional<std::string> shortPath =
      cleanName ? shortPathName(path.substr(0, slash)) : shortPathName(path);
  if (!shortPath) return cmdQuoted(path);  // refused for its "%"
  return cmdQuoted(cleanName ? *shortPath + path.substr(slash) : *shortPath);
}

std::string cmdClearFlags(std::initializer_list<std::string_view> flags) {
  std::vector<std::string> clears;
  for (std::string_view flag : flags) clears.push_back("set \"" + std::string(flag) + "=\"");
  return joined(clears, " & ");
}

std::string cmdPause(int seconds) {
  return cmdSystemTool("timeout.exe") + " /t " + std::to_string(seconds) + " /nobreak >nul";
}

std::string cmdPauseAfterFirst(std::string_view flag) {
  const std::string name(flag);
  return "(if defined " + name + " " + cmdPause(1) + ") & set \"" + name + "=1\"";
}

std::string cmdFlagIfSucceeded(std::string_view flag) {
  // Exactly 0: a program that crashed leaves a negative code, which "not errorlevel 1" takes.
  return "if errorlevel 0 if not errorlevel 1 set \"" + std::string(flag) + "=1\"";
}

std::string cmdFlagIfFailed(std::string_view flag) {
  return "if errorlevel 1 set \"" + std::string(flag) + "=1\"";
}

std::string cmdLoop(int times, std::string_view flag, std::string_view body) {
  // The parentheses keep "&" after the loop out of it, and "if" inside a "for" body is
  // parenthesized for Wine's cmd, which misreads it otherwise.
  return "(for /l %i in (1,1," + std::to_string(times) + ") do (if not defined " +
         std::string(flag) + " (" + std::string(body) + ")))";
}

std::string cmdLoopWrittenOut(int times, std::string_view flag, std::string_view body) {
  std::vector<std::string> rounds(
      static_cast<size_t>(std::max(times, 0)),
      "(if not defined " + std::string(flag) + " (" + std::string(body) + "))");
  return joined(rounds, " & ");
}

Result<ElevatedCmd> elevatedCmd(const std::vector<std::string>& steps) {
  const std::string text = joined(steps, " & ");
  if (std::count(text.begin(), text.end(), '%') > 1) {
    return {{}, Error::make("comando elevado com mais de um \"%\"")};
  }
  ElevatedCmd cmd;
  cmd.exe = joinPath({processRunner().systemDirectory(), "cmd.exe"}, '\\');
  // /s: cmd takes the text between the first and the last quote as it stands.
  cmd.parameters = "/d /e:on /v:off /s /c \"" + text + "\"";
  if (cmd.commandLine().size() > kCmdLineLimit) {
    return {{}, errorf("comando elevado longo demais (%d caracteres)", cmd.commandLine().size())};
  }
  return {cmd};
}

Error runElevatedCmd(const ElevatedCmd& cmd, bool wait) {
  return processRunner().shellExecElevated(cmd.exe, cmd.parameters, wait);
}

}  // namespace orvane
