// Any bytes as a configuration file, as an industrial address and as a path: the reader must
// not crash, the network must come from an AllowedIPs line, the elevated commands must carry
// the address only when it is a dotted quad, and a path must reach cmd.exe as itself or not
// at all (never with a "%", a quote or a control character).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tunnel/tunnel_commands.h"
#include "tunnel/tunnel_status.h"

namespace {
void check(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  using namespace orvane;

  const std::string network = networkFromConfig(input);
  check(network.empty() || input.find(network) != std::string::npos);
  check(network.empty() || input.find("AllowedIPs") != std::string::npos);
  check(!network.ends_with("/32") && network.find(',') == std::string::npos);
  check(network.find('\n') == std::string::npos);  // one line at most

  const std::string wg = "C:\\Orvane\\wireguard.exe", conf = "C:\\conf\\orvane.conf";
  const std::string plain = buildTunnelCommand(wg, conf, "", 24).value.parameters;
  const std::string withAddress = buildTunnelCommand(wg, conf, input, 24).value.parameters;
  const std::string teardown = buildTeardownCommand(wg, input).value.parameters;
  if (!isDottedQuad(input)) {
    check(withAddress == plain && teardown == buildTeardownCommand(wg, "").value.parameters);
  } else {
    check(input.size() <= 15 && input.find_first_not_of("0123456789.") == std::string::npos);
    check(withAddress.find(" address=" + input + " mask=") != std::string::npos);
    check(teardown.find(" address=" + input + " store=active") != std::string::npos);
  }

  Result<std::string> quoted = cmdQuoted(input);
  if (quoted.ok()) {
    check(quoted.value == "\"" + input + "\"");
    check(input.find_first_of("%\"\r\n") == std::string::npos && !input.ends_with("\\"));
  }
  Result<ElevatedCmd> tunnel = buildTunnelCommand(input, conf, "10.0.0.1", 24);
  if (tunnel.ok()) {
    const std::string& text = tunnel.value.parameters;
    check(std::count(text.begin(), text.end(), '%') == 1);
    check(text.find("\"" + input + "\" /installtunnelservice") != std::string::npos);
  }
  return 0;
}
