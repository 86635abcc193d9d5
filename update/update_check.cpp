#include <chrono>
#include <cstdint>
#include <vector>

#include "backend/json_decode.h"
#include "backend/session.h"
#include "base/format.h"
#include "base/text.h"
#include "platform/clock.h"
#include "platform/http.h"
#include "update/update.h"

namespace orvane {
namespace {

// The part of a version at `index` read as a number: leading blanks, an optional sign, then
// decimal digits up to the first other character; 0 when there is no number.
std::int64_t versionPart(std::string_view version, int index) {
  std::string_view part = version;
  for (int i = 0; i < index; ++i) {
    std::size_t dot = part.find('.');
    if (dot == std::string_view::npos) return 0;
    part.remove_prefix(dot + 1);
  }
  part = part.substr(0, part.find('.'));
  std::size_t i = 0;
  while (i < part.size() &&
         (part[i] == ' ' || part[i] == '\t' || part[i] == '\n' || part[i] == '\r'))
    ++i;
  bool negative = false;
  if (i < part.size() && (part[i] == '+' || part[i] == '-')) negative = part[i++] == '-';
  // Every 64-bit number is read, INT64_MIN included; beyond that reads as no number.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : INT64_MAX;
  std::uint64_t value = 0;
  bool digits = false;
  for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i) {
    const unsigned digit = static_cast<unsigned>(part[i] - '0');
    if (value > (limit - digit) / 10) return 0;
    value = value * 10 + digit;
    digits = true;
  }
  if (!digits) return 0;
  return negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
}

}  // namespace

bool newerVersion(std::string_view a, std::string_view b) {
  for (int index = 0; index < 3; ++index) {
    const std::int64_t x = versionPart(a, index), y = versionPart(b, index);
    if (x != y) return x > y;
  }
  return false;
}

Result<latestInfo> decodeLatest(std::string_view body) {
  auto json = parseJsonValue(body, false);
  latestInfo info;
  bool ok = json && readObject(*json, [&](std::string_view name, const Json& value) {
              if (equalsIgnoringCase(name, "version")) return readString(value, info.Version);
              if (equalsIgnoringCase(name, "url")) return readString(value, info.URL);
              return true;
            });
  if (!ok || info.Version.empty()) return {{}, Error::make("latest.json inválido")};
  return {info, {}};
}

Result<latestInfo> fetchLatest(const Config& c) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(clock().now().time_since_epoch()).count();
  HttpRequest request;
  request.url = format("%s/downloads/latest.json?t=%d", c.PanelURL, seconds);
  // A longer manifest is cut at the cap and so fails to decode; the body of any status but
  // 200 is never read.
  auto response =
      httpSend(apiClientT(std::chrono::seconds(20)), request,
               {kLatestReadCap, nullptr, [](int status) { return status == 200; }, true});
  if (!response.ok()) return {{}, response.err};
  if (response.value.status != 200) return {{}, errorf("status %d", response.value.status)};
  // A manifest that breaks off after the status is an invalid one, not a lost answer.
  if (response.value.bodyError) return {{}, Error::make("latest.json inválido")};
  return decodeLatest(response.value.body);
}

}  // namespace orvane
