/*
 * Reports the machine's host name without its domain part.
 */
#include <unistd.h>

#include "platform/system_info.h"

namespace orvane {
namespace {

class PosixSystemInfo final : public SystemInfo {
 public:
  std::optional<std::string> dnsHostName() override {
    char name[256] = {};
    // The buffer starts zeroed and one byte is held back, so a truncated name still ends in a
    // terminator.
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return std::nullopt;
    std::string host(name);
    // Keeps the text before the first dot: "build1.lan" gives "build1".
    return host.substr(0, host.find('.'));
  }
};

}  // namespace

SystemInfo& platformSystemInfo() {
  static PosixSystemInfo instance;
  return instance;
}

}  // namespace orvane
