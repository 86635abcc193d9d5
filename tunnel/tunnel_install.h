#pragma once
// Installing the tunnel (configuration file, elevated tunnel command) and removing it again
// without leaving anything behind. The outcome is judged by the status queries afterwards.
#include <string>

#include "base/error.h"

namespace orvane {

// The connection's industrial address, written by the connect flow before startTunnel and
// read by startTunnel and verifyIndustrialAlias on the same task; no lock.
extern std::string industrialIP;  // empty, or a dotted quad
extern int industrialPrefix;

// Writes `conf` byte for byte to the WireGuard configuration file (owner-only access), in
// the current user's folder of the shared configuration folder. A folder whose owner or
// rights cannot be trusted is repaired when it is ours, otherwise refused; both are logged.
Error applyWgConfig(const std::string& conf);
// Runs the tunnel command elevated and waits for it.
Error startTunnel();
// Logs whether the industrial address shows on the tunnel interface (5 tries, 1 s apart).
void verifyIndustrialAlias();
// Removes an installed tunnel service with one elevated command; errors are ignored. True
// when no tunnel service is installed afterwards (also when none was), and then the
// configuration is deleted too (deleteWgConfig).
bool stopTunnel();
// Removes `industrial` and the service; true when the service is gone afterwards, and
// then the configuration is deleted too (deleteWgConfig).
bool teardownTunnel(const std::string& industrial);
// Deletes the WireGuard configuration: it holds the tunnel's private key, and nothing reads
// it once no tunnel service runs. A failure is logged.
void deleteWgConfig();
// Deletes a configuration that a program ended on the way left without its tunnel (killed
// after writing it, or in the middle of a removal). For callers that know no tunnel service
// is installed and no flow of ours runs. Logs what it did; true when a file was found.
bool deleteLeftoverWgConfig();

}  // namespace orvane
