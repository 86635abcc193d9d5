#include "tunnel/tunnel_status.h"

#include <initializer_list>
#include <string_view>

#include "platform/files.h"
#include "platform/process.h"
#include "tunnel/process_runner.h"
#include "tunnel/wireguard.h"

namespace orvane {
namespace {

const std::vector<std::string>& queryArgs() {
  static const std::vector<std::string> args{"query", std::string(kServiceName)};
  return args;
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> needles) {
  for (std::string_view needle : needles) {
    if (text.find(needle) != std::string_view::npos) return true;
  }
  return false;
}

std::string_view trimSpace(std::string_view s) {
  const char* space = " \t\r\n\v\f";
  size_t first = s.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(space) - first + 1);
}

}  // namespace

// sc.exe query output of a running service (English Windows; a Portuguese one prints
// "ESTADO : 4  EM EXECUÇÃO" in its OEM code page, so only the "EM EXECU" part is ASCII):
//
//   SERVICE_NAME: WireGuardTunnel$orvane
//           TYPE               : 10  WIN32_OWN_PROCESS
//           STATE              : 4  RUNNING
//                                   (STOPPABLE, NOT_PAUSABLE, ACCEPTS_SHUTDOWN)
//
// and of a missing one, with exit code 1060:
//
//   [SC] EnumQueryServicesStatus:OpenService FAILED 1060:
//   The specified service does not exist as an installed service.
int stateFromQuery(const std::string& output, bool failed) {
  if (failed || output.find("1060") != std::string::npos) return kWgAbsent;
  if (containsAny(output, {": 4  ", ":  4  ", "RUNNING", "EM EXECU"})) return kWgRunning;
  return kWgNotRunning;
}

bool installedFromQuery(const std::string& output, bool failed) {
  return !failed && !containsAny(output, {"1060", "não existe", "does not exist"});
}

// [Interface]
// Address = 10.8.0.5/32
// [Peer]
// AllowedIPs = 10.8.0.1/32, 192.168.10.0/24
std::string networkFromConfig(const std::string& config) {
  std::string_view rest = config;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = trimSpace(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.starts_with("AllowedIPs")) continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view entries = line.substr(eq + 1);
    while (true) {
      size_t comma = entries.find(',');
      std::string_view entry = trimSpace(entries.substr(0, comma));
      if (!entry.empty() && !entry.ends_with("/32")) return std::string(entry);
      if (comma == std::string_view::npos) break;
      entries.remove_prefix(comma + 1);
    }
  }
  return {};
}

WgStatus getWgStatus() {
  ProcessOutput query = processRunner().runHidden(scExe(), queryArgs());
  int state = stateFromQuery(query.output, static_cast<bool>(query.err));
  if (state != kWgRunning) return {state, {}};
  return {state, getTunnelIP()};
}

std::string getTunnelIP() {
  Result<std::string> config = readFile(wgConfigPath());
  if (config.err) return {};
  return networkFromConfig(config.value);
}

bool tunnelInstalled() {
  ProcessOutput query = runHidden(scExe(), queryArgs());
  return installedFromQuery(query.output, static_cast<bool>(query.err));
}

}  // namespace orvane
