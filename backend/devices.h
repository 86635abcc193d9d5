#pragma once
// The account's routers and the access configuration of this PC for one of them.
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/config.h"

namespace orvane {

struct lastStatus {
  std::string WanActive;  // wan_active: "wifi", "modem", "ethernet"
};

// One router as the backend lists it. A sample answer of GET /devices:
//   [{"id":"rt-001","name":"Fábrica Norte","online":true,"last_status":{"wan_active":"modem"}},
//    {"id":"rt-003","name":"Galpão","online":false,"last_status":null}]
struct backendDevice {
  std::string ID;         // id
  std::string Name;       // name
  bool Online = false;    // online
  lastStatus LastStatus;  // last_status
};

// The access configuration. A sample answer of GET /vpn/wg-config:
//   {"wg_config":"[Interface]\nPrivateKey = ...\n...","pc_wg_ip":"10.77.0.2",
//    "pi_local_subnet":"192.168.50.0/24","pi_public_key":"...","pi_wg_ip":"10.77.0.1",
//    "pi_lan_ips":["192.168.50.1/24"],"pi_wg_port":51820,
//    "industrial_ip":"192.168.50.200","industrial_prefixlen":24}
struct wgConfigResponse {
  std::string WgConfig;       // wg_config: holds this PC's private key; never log or show it
  std::string PcWgIP;         // pc_wg_ip
  std::string PiLocalSubnet;  // pi_local_subnet
  std::string PiPublicKey;    // pi_public_key
  std::string PiWgIP;         // pi_wg_ip
  std::vector<std::string> PiLanIPs;  // pi_lan_ips
  int PiWgPort = 0;                   // pi_wg_port
  std::string IndustrialIP;           // industrial_ip
  int IndustrialPrefixLen = 0;        // industrial_prefixlen
};

extern const Error errSessionExpired;    // "sessão expirada": the backend answered 401
extern const Error errUnexpectedAnswer;  // "resposta inesperada"

struct DevicesResult {
  std::vector<backendDevice> devices;
  int status = 0;  // 0 when no answer arrived
  Error err;
};
struct WgConfigResult {
  wgConfigResponse config;
  int status = 0;
  Error err;
};

// The largest answers read; a longer body is cut and so fails to decode. The list's cap
// holds some 15,000 routers, and keeps the decoded tree of a hostile answer near 60 MB.
inline constexpr std::size_t kDevicesReadCap = 2 << 20;
inline constexpr std::size_t kWgConfigReadCap = 1 << 20;

DevicesResult fetchDevices(Config c);
// This PC's identifier towards the backend, made and saved on first use.
std::string machineID(Config& c);
WgConfigResult fetchWgConfig(Config& c, const std::string& id);

// Decoders of the two answers (also run by the fuzzers). JSON null is an empty list.
Result<std::vector<backendDevice>> decodeDevices(std::string_view body);
Result<wgConfigResponse> decodeWgConfig(std::string_view body);
// The shape of an access configuration answer that was refused, for the error and the log:
// whether it is JSON, its kind, and for an object its members' names and the kinds of their
// values ("é um objeto com detail (texto), wg_config (texto vazio)"). No value is ever part of
// it, nor a member name that could hold a key (longer than 32 characters, or of characters
// other than letters, digits, "_" and "-"): those are only counted.
std::string describeAnswerShape(std::string_view body);
// "config WireGuard não encontrada: resposta " and the answer's shape; of an answer that broke
// off (`brokeOff`), only how far it came.
Error wgConfigNotFound(std::string_view body, bool brokeOff = false);

}  // namespace orvane
