#pragma once
// Read-only queries of the tunnel service and its configuration; they never change anything
// and start no program: the service manager answers the state, the configuration file the
// network.
#include <string>

#include "platform/service_manager.h"

namespace orvane {

enum WgState : int {
  kWgAbsent = 0,     // no tunnel service (or the service manager could not be asked)
  kWgRunning = 1,    // the service runs
  kWgNotRunning = 2  // the service exists but is starting, stopping or stopped
};

struct WgStatus {
  int state = kWgAbsent;
  std::string network;  // "address/prefix" the tunnel reaches; empty unless running
};

// One service query, without a log line (the status loop calls it every 5 seconds). While
// the service runs, the network comes from the configuration file, read again only when
// its size or last-write time changed.
WgStatus getWgStatus();
// The first AllowedIPs entry of the configuration that is not a single host (/32).
std::string getTunnelIP();
// True when the tunnel service exists. One service query, logged.
bool tunnelInstalled();

// The rules above on the service manager's answer and on the configuration's text.
int stateFromAnswer(ServiceAnswer answer);
bool installedFromAnswer(ServiceAnswer answer);
std::string networkFromConfig(const std::string& config);

}  // namespace orvane
