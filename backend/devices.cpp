#include "backend/devices.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "backend/json_decode.h"
#include "backend/session.h"
#include "base/format.h"
#include "base/text.h"
#include "platform/clock.h"
#include "platform/http.h"
#include "platform/random.h"
#include "platform/system_info.h"

namespace orvane {

const Error errSessionExpired = Error::make("sessão expirada");
const Error errUnexpectedAnswer = Error::make("resposta inesperada");

namespace {

bool is(std::string_view name, std::string_view key) { return equalsIgnoringCase(name, key); }

bool decodeDevice(const Json& value, backendDevice& d) {
  return readObject(value, [&](std::string_view name, const Json& v) {
    if (is(name, "id")) return readString(v, d.ID);
    if (is(name, "name")) return readString(v, d.Name);
    if (is(name, "online")) return readBool(v, d.Online);
    if (is(name, "last_status")) {
      return readObject(v, [&](std::string_view inner, const Json& w) {
        return !is(inner, "wan_active") || readString(w, d.LastStatus.WanActive);
      });
    }
    return true;
  });
}

std::string authorization(const Config& c) { return "Bearer " + c.BackendToken; }

// A 401 ends the request on its status alone; its body is never read.
bool unlessRejected(int status) { return status != 401; }

// Whatever could begin the tunnel configuration or a key, in lower case: the member's name in
// its spellings, the configuration's sections, the key lines whatever their separators, and a
// backslash, as an escape could spell any of them.
constexpr std::string_view kUnquotable[] = {"wg_config", "wg-config", "wgconfig",  "[interface]",
                                            "[peer]",    "private",   "preshared", "\\"};

// Where the quote must end at the latest: before the first unquotable text, and before any
// quote mark that opens it.
std::size_t quotableEnd(std::string_view body) {
  const std::string lower = toLowerAscii(body);
  std::size_t end = body.size();
  for (std::string_view part : kUnquotable) end = std::min(end, lower.find(part));
  while (end > 0 && (body[end - 1] == '"' || body[end - 1] == '\'')) --end;
  return end;
}

void dropLastCharacter(std::string& text) {
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) {
    text.pop_back();
  }
  if (!text.empty()) text.pop_back();
}

}  // namespace

Result<std::vector<backendDevice>> decodeDevices(std::string_view body) {
  auto json = parseJsonValue(body, true);
  if (!json || !(json->is_array() || json->is_null())) return {{}, errUnexpectedAnswer};
  std::vector<backendDevice> list;
  if (json->is_array()) {
    for (const Json& item : *json) {
      backendDevice d;
      if (!decodeDevice(item, d)) return {{}, errUnexpectedAnswer};
      list.push_back(std::move(d));
    }
  }
  return {std::move(list), {}};
}

Result<wgConfigResponse> decodeWgConfig(std::string_view body) {
  auto json = parseJsonValue(body, true);
  wgConfigResponse r;
  bool ok = json && readObject(*json, [&](std::string_view name, const Json& v) {
              if (is(name, "wg_config")) return readString(v, r.WgConfig);
              if (is(name, "pc_wg_ip")) return readString(v, r.PcWgIP);
              if (is(name, "pi_local_subnet")) return readString(v, r.PiLocalSubnet);
              if (is(name, "pi_public_key")) return readString(v, r.PiPublicKey);
              if (is(name, "pi_wg_ip")) return readString(v, r.PiWgIP);
              if (is(name, "pi_lan_ips")) return readStrings(v, r.PiLanIPs);
              if (is(name, "pi_wg_port")) return readInt(v, r.PiWgPort);
              if (is(name, "industrial_ip")) return readString(v, r.IndustrialIP);
              if (is(name, "industrial_prefixlen")) return readInt(v, r.IndustrialPrefixLen);
              return true;
            });
  if (!ok) return {{}, errUnexpectedAnswer};
  return {std::move(r), {}};
}

std::string quotableBody(std::string_view body) {
  const std::size_t start = body.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos || body[start] != '{') return "";
  body.remove_prefix(start);
  // Do not quote past this point: the rest may hold the tunnel's private key.
  const std::size_t end = quotableEnd(body.substr(0, 4 * kQuotedBodyLimit));
  std::string out;
  std::size_t pos = 0;
  while (pos < end && out.size() <= kQuotedBodyLimit) {
    appendUtf8(out, decodeUtf8(body, pos));  // bytes that are not UTF-8 become U+FFFD
  }
  if (pos == body.size() && out.size() <= kQuotedBodyLimit) return out;
  static constexpr std::string_view kCut = "…";
  while (out.size() > kQuotedBodyLimit - kCut.size()) dropLastCharacter(out);
  return out + std::string(kCut);
}

Error wgConfigNotFound(std::string_view body) {
  return errorf("config WireGuard não encontrada: %s", quotableBody(body));
}

DevicesResult fetchDevices(Config c) {
  HttpRequest request;
  request.url = c.APIURL + "/devices";
  request.authorization = authorization(c);
  auto response = httpSend(apiClient(), request, {kDevicesReadCap, nullptr, unlessRejected, true});
  if (!response.ok()) return {{}, 0, response.err};
  const int status = response.value.status;
  if (status == 401) return {{}, 401, errSessionExpired};
  // A body that breaks off after the status (time-out, reset) can't be decoded.
  if (response.value.bodyError) return {{}, status, errUnexpectedAnswer};
  auto list = decodeDevices(response.value.body);
  if (!list.ok()) return {{}, status, errUnexpectedAnswer};
  return {std::move(list.value), status, {}};
}

std::string machineID(Config& c) {
  if (!c.MachineID.empty()) return c.MachineID;
  auto random = secureRandom().bytes(8);
  if (random.ok() && random.value.size() == 8) {
    static const char hex[] = "0123456789abcdef";
    for (unsigned char b : random.value) {
      c.MachineID += hex[b >> 4];
      c.MachineID += hex[b & 15];
    }
  } else {
    const auto nanos =
        std::chrono::duration_cast<std::chrono::nanoseconds>(clock().now().time_since_epoch())
            .count();
    c.MachineID = systemInfo().dnsHostName().value_or("") + "-" + std::to_string(nanos);
  }
  saveConfig(c);
  return c.MachineID;
}

WgConfigResult fetchWgConfig(Config& c, const std::string& id) {
  const std::string machine = machineID(c);
  HttpRequest request;
  request.url = c.APIURL + "/vpn/wg-config?machine=" + queryEscape(machine);
  if (!id.empty()) request.url += "&device_id=" + queryEscape(id);
  request.authorization = authorization(c);
  auto response = httpSend(apiClientT(std::chrono::seconds(60)), request,
                           {kWgConfigReadCap, nullptr, unlessRejected, true});
  if (!response.ok()) return {{}, 0, response.err};
  const int status = response.value.status;
  if (status == 401) return {{}, 401, errSessionExpired};
  // A body that breaks off after the status is quoted as far as it came and may be quoted.
  auto config = decodeWgConfig(response.value.body);
  if (!response.value.bodyError && config.ok() && !config.value.WgConfig.empty())
    return {std::move(config.value), status, {}};
  return {{}, status, wgConfigNotFound(response.value.body)};
}

}  // namespace orvane
