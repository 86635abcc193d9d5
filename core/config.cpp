#include "core/config.h"

#include <array>
#include <mutex>
#include <set>
#include <utility>

#include "base/json.h"
#include "base/text.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/product.h"
#include "platform/admin_only_files.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/secret.h"
#include "platform/system_info.h"

namespace orvane {
namespace {

// Serialises this process's reads and writes of the settings files. Windows refuses to
// rename a new file over one that is open, so a save racing the status loop's load would
// otherwise be lost.
std::mutex configFileMu;

// The file's members, in the order they are written.
std::array<StringMember, 8> membersOf(Config& cfg) {
  return {{{"panel_url", &cfg.PanelURL},
           {"api_url", &cfg.APIURL},
           {"backend_token", &cfg.BackendToken},
           {"hostname", &cfg.Hostname},
           {"connected_site", &cfg.ConnectedSite},
           {"industrial_ip", &cfg.IndustrialIP},
           {"machine_id", &cfg.MachineID},
           {"last_update_notice", &cfg.LastUpdateNotice}}};
}

// Each refused address is logged once per run, not at every load of the status loop.
std::mutex warnedMu;
std::set<std::pair<std::string, std::string>> warned;

// A base URL from a file must be https, or name this computer (the development backend):
// do not accept plain http elsewhere, as the password and the token would travel in clear.
// Anything else gives way to the built-in address, with one warning in the log.
void requireSecureBaseURL(std::string& url, std::string_view key, std::string_view fallback) {
  auto parsed = parseURL(url);
  if (parsed.ok() && (parsed.value.scheme == "https" || isLoopback(parsed.value))) return;
  {
    std::lock_guard lock(warnedMu);
    if (warned.emplace(std::string(key), url).second) {
      // Only the scheme and host: what else an address carries (a user, a password, a query)
      // stays out of the log.
      const std::string shown = parsed.ok() ? parsed.value.scheme + "://" + parsed.value.authority()
                                            : std::string("endereço inválido");
      logf(
          "AVISO: %s das configurações recusado (%s): só endereços https são aceitos; usando o "
          "padrão %s",
          key, shown, fallback);
    }
  }
  url = fallback;
}

void fillDefaults(Config& cfg) {
  if (cfg.PanelURL.empty()) cfg.PanelURL = kDefaultPanelURL;
  if (cfg.APIURL.empty()) cfg.APIURL = kDefaultAPIURL;
  requireSecureBaseURL(cfg.PanelURL, "panel_url", kDefaultPanelURL);
  requireSecureBaseURL(cfg.APIURL, "api_url", kDefaultAPIURL);
  if (cfg.Hostname.empty()) {
    cfg.Hostname = "orvane-" + toLowerAscii(systemInfo().dnsHostName().value_or(""));
  }
}

// The machine-wide file may preset the backend, the panel and even a token for every user:
// do not read one that a user could have placed (any user may make its folder in ProgramData
// first). Each refusal is logged once per run.
bool machineWideFileTrusted(const std::string& path) {
  if (!fileExists(path)) return false;
  Error refused = adminOnlyFiles().checkPlacedByAdmins(path);
  if (!refused) return true;
  std::lock_guard lock(warnedMu);
  if (warned.emplace("systemCfg", refused.text()).second) {
    logf("AVISO: configurações da máquina ignoradas: %v", refused);
  }
  return false;
}

}  // namespace

std::string encodeConfig(const Config& stored) {
  Config copy = stored;
  std::string out = "{";
  bool first = true;
  for (const StringMember& member : membersOf(copy)) {
    if (member.target->empty()) continue;
    out += first ? "\n" : ",\n";
    out += "  " + jsonQuote(member.key) + ": " + jsonQuote(*member.target);
    first = false;
  }
  out += first ? "}" : "\n}";
  return out;
}

Error decodeConfig(std::string_view json, Config& cfg) {
  auto members = membersOf(cfg);
  return decodeStringMembers(json, members);
}

Result<std::string> protectToken(std::string_view token) {
  auto sealed = secretProtector().protect(token);
  if (sealed.err) return {{}, sealed.err};
  return {base64Encode(sealed.value), {}};
}

std::string unprotectToken(std::string_view stored) {
  std::string sealed;
  if (!base64Decode(stored, sealed)) return std::string(stored);
  auto plain = secretProtector().unprotect(sealed);
  return plain.err ? std::string(stored) : plain.value;
}

Config loadConfig() {
  Config cfg;
  for (const std::string* path : {&appPaths().userCfg, &appPaths().systemCfg}) {
    if (path == &appPaths().systemCfg && !machineWideFileTrusted(*path)) continue;
    Result<std::string> file;
    {
      std::lock_guard lock(configFileMu);
      file = readFile(*path);
    }
    if (file.err) continue;
    // A failed decode may still have set some fields; the next file decodes on top.
    if (!decodeConfig(file.value, cfg)) break;
  }
  if (!cfg.BackendToken.empty()) cfg.BackendToken = unprotectToken(cfg.BackendToken);
  fillDefaults(cfg);
  return cfg;
}

void saveConfig(Config cfg) {
  if (!cfg.BackendToken.empty()) {
    // Never fall back to storing the token in plain: without protection the user signs in again.
    auto stored = protectToken(cfg.BackendToken);
    cfg.BackendToken = stored.err ? std::string() : stored.value;
  }
  const std::string text = encodeConfig(cfg);
  std::lock_guard lock(configFileMu);
  replaceFileContent(appPaths().userCfg, text);
}

}  // namespace orvane
