#pragma once
// Read-only queries of the tunnel service and its configuration; they never change anything.
#include <string>

namespace orvane {

enum WgState : int {
  kWgAbsent = 0,     // no tunnel service (the query failed or reported 1060)
  kWgRunning = 1,    // the service runs
  kWgNotRunning = 2  // the service exists but is starting, stopping or stopped
};

struct WgStatus {
  int state = kWgAbsent;
  std::string network;  // "address/prefix" the tunnel reaches; empty unless running
};

// One service query, without a log line (the status loop calls it every 5 seconds).
WgStatus getWgStatus();
// The first AllowedIPs entry of the configuration that is not a single host (/32).
std::string getTunnelIP();
// True when the tunnel service exists. One service query, logged.
bool tunnelInstalled();

// The rules above on a query's output, for the callers and the tests.
int stateFromQuery(const std::string& output, bool failed);
bool installedFromQuery(const std::string& output, bool failed);
std::string networkFromConfig(const std::string& config);

}  // namespace orvane
