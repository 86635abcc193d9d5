#include "backend/devices.h"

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

// Where the value after `"wg_config":` ends: after its closing quote, after its matching
// bracket, or at the next separator; the end of the text when it is not closed.
std::size_t valueEnd(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return s.size();
  int depth = 0;
  bool inString = false;
  for (std::size_t i = pos; i < s.size(); ++i) {
    char ch = s[i];
    if (inString) {
      if (ch == '\\') {
        ++i;
      } else if (ch == '"') {
        inString = false;
        if (depth == 0) return i + 1;
      }
      continue;
    }
    if (ch == '"') {
      inString = true;
    } else if (ch == '{' || ch == '[') {
      ++depth;
    } else if (ch == '}' || ch == ']') {
      if (depth == 0) return i;
      if (--depth == 0) return i + 1;
    } else if (depth == 0 && (ch == ',' || ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n')) {
      return i;
    }
  }
  return s.size();
}

// The end of the string literal opening at `pos` (after its quote), and its decoded text.
std::size_t stringEnd(std::string_view s, std::size_t pos, std::string& text) {
  for (std::size_t i = pos + 1; i < s.size(); ++i) {
    if (s[i] == '"') {
      auto decoded = parseJsonValue(s.substr(pos, i + 1 - pos), true);
      text = decoded && decoded->is_string() ? decoded->get<std::string>() : "";
      return i + 1;
    }
    if (s[i] == '\\') ++i;
  }
  return s.size();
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

std::string withoutWgConfig(std::string_view body) {
  std::string out;
  std::size_t i = 0;
  while (i < body.size()) {
    if (body[i] != '"') {
      out += body[i++];
      continue;
    }
    std::string name;
    std::size_t end = stringEnd(body, i, name);
    out.append(body.substr(i, end - i));
    i = end;
    if (!equalsIgnoringCase(name, "wg_config")) continue;
    std::size_t colon = i;
    while (colon < body.size() && (body[colon] == ' ' || body[colon] == '\t' ||
                                   body[colon] == '\r' || body[colon] == '\n'))
      ++colon;
    if (colon >= body.size() || body[colon] != ':') continue;
    std::size_t value = colon + 1;
    while (value < body.size() && (body[value] == ' ' || body[value] == '\t' ||
                                   body[value] == '\r' || body[value] == '\n'))
      ++value;
    out.append(body.substr(i, value - i));
    // Do not quote the value: it is the tunnel configuration with this PC's private key.
    i = valueEnd(body, value);
  }
  return out;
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
  // A body that breaks off after the status is quoted as far as it came.
  auto config = decodeWgConfig(response.value.body);
  if (!response.value.bodyError && config.ok() && !config.value.WgConfig.empty())
    return {std::move(config.value), status, {}};
  return {{},
          status,
          errorf("config WireGuard não encontrada: %s", withoutWgConfig(response.value.body))};
}

}  // namespace orvane
