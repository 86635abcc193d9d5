/*
 * Reports the machine's DNS host name, or nothing when it cannot be read.
 */
#include <windows.h>

#include "platform/system_info.h"
#include "platform/win/handle.h"

namespace orvane {
namespace {

class WindowsSystemInfo final : public SystemInfo {
 public:
  std::optional<std::string> dnsHostName() override {
    DWORD size = 0;
    // The sizing call reports room including the terminating null, and the second call reports the
    // length without it, so the resize below drops the null.
    GetComputerNameExW(ComputerNamePhysicalDnsHostname, nullptr, &size);
    if (size == 0) return std::nullopt;
    std::wstring name(size, L'\0');
    if (!GetComputerNameExW(ComputerNamePhysicalDnsHostname, name.data(), &size)) {
      return std::nullopt;
    }
    name.resize(size);
    return narrow(name);
  }
};

}  // namespace

SystemInfo& platformSystemInfo() {
  static WindowsSystemInfo instance;
  return instance;
}

}  // namespace orvane
