/*
 * Answers the tunnel's state from one service-manager query and its network from the configuration
 * file. stateFromAnswer and installedFromAnswer map the answer, and networkFromConfig parses the
 * text. getTunnelIP caches that network per path and file stamp under one mutex, so a repeated
 * status pass skips the read.
 */
#include "tunnel/tunnel_status.h"

#include <mutex>
#include <optional>
#include <string_view>

#include "core/log.h"
#include "platform/files.h"
#include "tunnel/wireguard.h"

namespace orvane {
namespace {

// Strips whitespace at both ends, CR included, so CR LF lines parse; an all-space string gives
// empty.
std::string_view trimSpace(std::string_view s) {
  const char* space = " \t\r\n\v\f";
  size_t first = s.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(space) - first + 1);
}

ServiceQuery queryTunnelService() {
  return serviceManager().queryService(std::string(kServiceName));
}

// The network of the configuration last read, with the file's stamp at that read: a pass
// whose stamp is the same asks the file system once and reads nothing.
struct NetworkCache {
  std::mutex mu;
  std::string path;
  std::optional<FileStamp> stamp;
  std::string network;
};
NetworkCache& networkCache() {
  static NetworkCache cache;
  return cache;
}

// The text a query's answer gives in the log line of tunnelInstalled.
Error logged(const ServiceQuery& query) {
  // A missing service is no failure of the query, so it gets its own text; any other answer passes
  // on the query's error, which may be empty.
  if (query.answer == ServiceAnswer::kNoSuchService) {
    return Error::make("o serviço não existe (1060)");
  }
  return query.err;
}

}  // namespace

int stateFromAnswer(ServiceAnswer answer) {
  switch (answer) {
    case ServiceAnswer::kRunning:
      return kWgRunning;
    case ServiceAnswer::kNotRunning:
      return kWgNotRunning;
    case ServiceAnswer::kNoSuchService:
    // A query that could not be made reads as absent, and installedFromAnswer counts it as not
    // installed.
    case ServiceAnswer::kCannotAsk:
      break;
  }
  return kWgAbsent;
}

bool installedFromAnswer(ServiceAnswer answer) {
  return answer == ServiceAnswer::kRunning || answer == ServiceAnswer::kNotRunning;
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
  const int state = stateFromAnswer(queryTunnelService().answer);
  if (state != kWgRunning) return {state, {}};
  return {state, getTunnelIP()};
}

std::string getTunnelIP() {
  const std::string path = wgConfigPath();
  const std::optional<FileStamp> stamp = fileStamp(path);
  NetworkCache& cache = networkCache();
  std::lock_guard lock(cache.mu);
  if (!stamp) {
    cache.stamp.reset();
    return {};
  }
  // A hit needs the same path as well as the same stamp, since setWgConfigDir can move the file.
  if (cache.stamp == stamp && cache.path == path) return cache.network;
  Result<std::string> config = readFile(path);
  if (config.err) {
    // A failed read drops the stamp, so the next call reads again instead of trusting an old
    // network.
    cache.stamp.reset();
    return {};
  }
  cache.path = path;
  cache.stamp = stamp;
  cache.network = networkFromConfig(config.value);
  return cache.network;
}

bool tunnelInstalled() {
  const ServiceQuery query = queryTunnelService();
  logf("$ %s %s → err=%v", "QueryServiceStatusEx", kServiceName, logged(query));
  return installedFromAnswer(query.answer);
}

}  // namespace orvane
