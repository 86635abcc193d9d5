// Any bytes as a manifest, as an announced version and as the digest of the installer: the
// decoder and the comparisons must not crash, a version resource matches only a version of
// at most four plain numbers, and the elevated command takes only 64 lower-case hex digits.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "update/installer_trust.h"
#include "update/update.h"
#include "update/update_install.h"

namespace {
void check(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  using namespace orvane;

  Result<latestInfo> manifest = decodeLatest(input);
  check(!manifest.ok() || !manifest.value.Version.empty());
  check(!(newerVersion(input, input)));

  FileVersion version{};
  for (std::size_t i = 0; i < version.size() && i * 2 + 1 < size; ++i) {
    version[i] = static_cast<std::uint16_t>(data[i * 2] | data[i * 2 + 1] << 8);
  }
  if (isAnnouncedVersion(version, input)) {
    check(std::all_of(input.begin(), input.end(),
                      [](char c) { return (c >= '0' && c <= '9') || c == '.'; }));
    check(std::count(input.begin(), input.end(), '.') <= 3);
  }

  const bool plainDigest =
      input.size() == 64 && std::all_of(input.begin(), input.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
      });
  Result<ElevatedCmd> cmd =
      buildUpdateCommand("Orvane Connect.exe", "C:\\Temp\\setup.exe", input, "C:\\P\\update");
  check(cmd.ok() == plainDigest);
  return 0;
}
