#pragma once
// Facts about this computer.
#include <optional>
#include <string>

namespace orvane {

class SystemInfo {
 public:
  virtual ~SystemInfo() = default;
  // The computer's DNS host name (on Windows ComputerNamePhysicalDnsHostname).
  virtual std::optional<std::string> dnsHostName() = 0;
};

SystemInfo& systemInfo();
void replaceSystemInfo(SystemInfo* replacement);  // tests; nullptr restores
SystemInfo& platformSystemInfo();                 // defined per platform

}  // namespace orvane
