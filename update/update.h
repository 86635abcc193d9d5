#pragma once
// Finding new versions: the manifest in the download area and the version comparison.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "core/config.h"

namespace orvane {

// The manifest, GET <PanelURL>/downloads/latest.json:
//   {"version":"2.3.0","url":"https://painel.example/downloads/OrvaneConnect-Setup.exe"}
struct latestInfo {
  std::string Version;  // version
  std::string URL;      // url
};

inline constexpr std::size_t kLatestReadCap = 65536;

// The manifest, read within 20 seconds and 65,536 bytes.
Result<latestInfo> fetchLatest(const Config& c);
// The manifest's text as read; fails unless it is a JSON object with a non-empty version.
Result<latestInfo> decodeLatest(std::string_view body);
// True when version `a` is newer than `b`, comparing the first three dotted numbers.
bool newerVersion(std::string_view a, std::string_view b);

// The announced newer manifest, or none: written only by the update checker, read by the
// tray menu's update item and the about box, each holding updateMu meanwhile. Never
// cleared while the program runs.
extern std::mutex updateMu;
extern std::optional<latestInfo> pendingUpdate;  // guarded by updateMu

}  // namespace orvane
