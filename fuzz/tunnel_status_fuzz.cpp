// Any bytes as sc.exe output, as a configuration file and as an industrial address: the
// readers must not crash, the network must come from an AllowedIPs line, and the scripts
// must carry the address only when it is a dotted quad.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tunnel/tunnel_scripts.h"
#include "tunnel/tunnel_status.h"

namespace {
void check(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  using namespace orvane;

  const int state = stateFromQuery(input, false);
  check(state >= kWgAbsent && state <= kWgNotRunning);
  check(stateFromQuery(input, true) == kWgAbsent && !installedFromQuery(input, true));

  const std::string network = networkFromConfig(input);
  check(network.empty() || input.find(network) != std::string::npos);
  check(network.empty() || input.find("AllowedIPs") != std::string::npos);
  check(!network.ends_with("/32") && network.find(',') == std::string::npos);
  check(network.find('\n') == std::string::npos);  // one line at most

  const std::string wg = "C:\\Orvane\\wireguard.exe", conf = "C:\\conf\\orvane.conf";
  const std::string plain = buildTunnelScript(wg, conf, "", 24);
  const std::string withAddress = buildTunnelScript(wg, conf, input, 24);
  const std::string teardown = buildTeardownScript(wg, input);
  if (!isDottedQuad(input)) {
    check(withAddress == plain && teardown == buildTeardownScript(wg, ""));
  } else {
    check(input.size() <= 15 && input.find_first_not_of("0123456789.") == std::string::npos);
    check(withAddress.find(" address=" + input + " mask=") != std::string::npos);
    check(teardown.find(" address=" + input + " store=active") != std::string::npos);
  }
  return 0;
}
