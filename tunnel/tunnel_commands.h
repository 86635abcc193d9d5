#pragma once
// The elevated commands that carry every administrator step of one install or one removal,
// so that each costs the user one elevation prompt. They run in cmd.exe from its command
// line (tunnel/elevated_cmd.h); the outcome is judged by the status queries afterwards.
#include <string>
#include <string_view>

#include "base/error.h"
#include "tunnel/elevated_cmd.h"

namespace orvane {

// Exactly four groups of 1-3 decimal digits, each 0-255, joined by single dots.
bool isDottedQuad(std::string_view address);
// The dotted IPv4 mask of a prefix length; anything outside 1-32 counts as 24.
std::string maskFromPrefix(int p);

// Removes any earlier tunnel service, waits 2 s, installs it from `configPath` and, when
// `industrialIP` is a dotted quad, waits up to 20 s for the service to run (state 4, in any
// display language) and tries up to 12 times, 1 s apart, to add that address to the
// interface. Fails when a path cannot be handed to cmd.exe as it is.
Result<ElevatedCmd> buildTunnelCommand(const std::string& wgExePath, const std::string& configPath,
                                       const std::string& industrialIP, int industrialPrefix);
// Deletes `industrial` from the interface (only when it is a dotted quad), then removes the
// service until the query reports 1060, at most 8 times, 1 s apart.
Result<ElevatedCmd> buildTeardownCommand(const std::string& wgExePath,
                                         const std::string& industrial);

}  // namespace orvane
