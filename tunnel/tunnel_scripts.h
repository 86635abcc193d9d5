#pragma once
// The batch scripts that carry every administrator step of one install or one removal,
// so that each costs the user one elevation prompt. Every line ends in CR LF.
#include <string>
#include <string_view>

namespace orvane {

// Exactly four groups of 1-3 decimal digits, each 0-255, joined by single dots.
bool isDottedQuad(std::string_view address);
// The dotted IPv4 mask of a prefix length; anything outside 1-32 counts as 24.
std::string maskFromPrefix(int p);

// Removes any earlier tunnel service, installs it from `configPath` and, when
// `industrialIP` is a dotted quad, waits for RUNNING and adds that address to the interface.
std::string buildTunnelScript(const std::string& wgExePath, const std::string& configPath,
                              const std::string& industrialIP, int industrialPrefix);
// Deletes `industrial` from the interface (only when it is a dotted quad), then removes the
// service until the query reports 1060, at most 8 times.
std::string buildTeardownScript(const std::string& wgExePath, const std::string& industrial);

// A path as it must appear between double quotes in a batch file: cmd expands "%" even
// there, so each is doubled.
std::string batchQuotedPath(std::string_view path);

}  // namespace orvane
