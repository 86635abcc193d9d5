#pragma once
// Asking the Windows service manager what one service is doing, with the least rights that
// answer it: no program is started and nothing is changed.
#include <string>

#include "base/error.h"

namespace orvane {

enum class ServiceAnswer {
  kNoSuchService,  // the manager knows no service of that name (error 1060)
  kRunning,        // SERVICE_RUNNING
  kNotRunning,     // any other state: starting, stopping, stopped, paused
  kCannotAsk,      // the manager or the service could not be asked; `err` says why
};

struct ServiceQuery {
  ServiceAnswer answer = ServiceAnswer::kCannotAsk;
  Error err;  // set only for kCannotAsk
};

class ServiceManager {
 public:
  virtual ~ServiceManager() = default;
  // The state of the service named `name` (its key name, "WireGuardTunnel$orvane").
  virtual ServiceQuery queryService(const std::string& name) = 0;
};

ServiceManager& serviceManager();
void replaceServiceManager(ServiceManager* replacement);  // tests; nullptr restores
ServiceManager& platformServiceManager();                 // defined per platform

}  // namespace orvane
