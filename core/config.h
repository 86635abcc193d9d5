#pragma once
// The settings record and its file. There is no shared settings object: every operation
// loads a fresh copy, changes its own copy and saves it whole.
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvane {

struct Config {
  std::string PanelURL;          // panel_url
  std::string APIURL;            // api_url
  std::string BackendToken;      // backend_token, protected at rest
  std::string Hostname;          // hostname
  std::string ConnectedSite;     // connected_site
  std::string IndustrialIP;      // industrial_ip
  std::string MachineID;         // machine_id
  std::string LastUpdateNotice;  // last_update_notice, kept as read

  bool operator==(const Config&) const = default;
};

// Reads the user file, else the system file (only when it and its folder are an
// administrator's alone; otherwise it is passed over with one "AVISO:" line), then fills the
// defaults: where a field is empty, and in place of a base URL that is neither https nor on
// this computer (logged once as "AVISO:"). A later save writes what was loaded, defaults
// included. Never fails.
Config loadConfig();
// Writes the record to the user file with the token protected. Failures are silent.
void saveConfig(Config cfg);

// The file text of a record as it is stored (the token already in its protected form):
// keys in field order, two-space indent, empty fields left out, no final line break.
std::string encodeConfig(const Config& stored);
// Decodes a settings file into `cfg`: members matched ignoring case, unknown ones
// ignored; invalid JSON sets nothing, a wrongly typed member fails but keeps the others.
Error decodeConfig(std::string_view json, Config& cfg);

// The token at rest: DPAPI-protected bytes in Base64. Unprotecting falls back to the
// stored text itself, which is how a plain token from an older file keeps working.
// Protecting yields an error when the platform refuses.
Result<std::string> protectToken(std::string_view token);
std::string unprotectToken(std::string_view stored);

}  // namespace orvane
