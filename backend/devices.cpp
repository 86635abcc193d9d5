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

// A member name short enough that no key fits in it (a private key is 44 characters in
// Base64, 64 in hex), of letters, digits, "_" and "-": the names of every member we know, and of
// the members a backend puts its error in ("detail", "error", "message").
constexpr std::size_t kShownNameMax = 32;
constexpr std::size_t kShownMembersMax = 12;

bool nameMayBeShown(std::string_view name) {
  if (name.empty() || name.size() > kShownNameMax) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

// The JSON kind of a member's value; of a text only whether it is empty.
const char* kindOf(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "booleano";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "inteiro";
    case Json::value_t::string:
      return value.get_ref<const std::string&>().empty() ? "texto vazio" : "texto";
    case Json::value_t::array:
      return "lista";
    case Json::value_t::object:
      return "objeto";
    default:
      return "número";
  }
}

// "é um objeto com detail (texto), pi_wg_port (texto) e mais 2 membros"
std::string describeObject(const Json& object) {
  if (object.empty()) return "é um objeto vazio";
  std::string shown;
  std::size_t shownCount = 0, notShown = 0;
  for (const auto& [name, value] : object.items()) {
    if (!nameMayBeShown(name) || shownCount == kShownMembersMax) {
      ++notShown;
      continue;
    }
    shown += (shownCount++ == 0 ? "" : ", ") + name + " (" + kindOf(value) + ")";
  }
  std::string out = "é um objeto com " + shown;
  if (notShown > 0) {
    out += shown.empty() ? "" : " e mais ";
    out += std::to_string(notShown) + (notShown == 1 ? " membro" : " membros");
  }
  return out;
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

std::string describeAnswerShape(std::string_view body) {
  auto json = parseJsonValue(body, true);
  if (!json) return format("não é JSON (%d bytes)", body.size());
  switch (json->type()) {
    case Json::value_t::object:
      return describeObject(*json);
    case Json::value_t::null:
      return "é null";
    case Json::value_t::boolean:
      return "é um booleano";
    case Json::value_t::string:
      return "é um texto";
    case Json::value_t::array:
      return "é uma lista";
    default:
      return "é um número";
  }
}

Error wgConfigNotFound(std::string_view body, bool brokeOff) {
  // Never quote the body: any part of it may be the private key.
  if (brokeOff) {
    return errorf("config WireGuard não encontrada: resposta interrompida após %d bytes",
                  body.size());
  }
  return errorf("config WireGuard não encontrada: resposta %s", describeAnswerShape(body));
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
  // A body that breaks off after the status is never the configuration, however it decodes.
  auto config = decodeWgConfig(response.value.body);
  if (!response.value.bodyError && config.ok() && !config.value.WgConfig.empty())
    return {std::move(config.value), status, {}};
  return {{},
          status,
          wgConfigNotFound(response.value.body, static_cast<bool>(response.value.bodyError))};
}

}  // namespace orvane
