/*
 * Builds the batch scripts that run as administrator to install and remove the tunnel, plus their
 * helpers. isDottedQuad decides whether an address may be written into a script, maskFromPrefix
 * gives the netsh mask, batchQuotedPath quotes each path, and crlfLines joins the lines.
 */
#include "tunnel/tunnel_scripts.h"

#include <initializer_list>

#include "tunnel/wireguard.h"

namespace orvane {
namespace {

// Each line, the last included, gets CR LF; an empty list gives an empty string.
std::string crlfLines(std::initializer_list<std::string> lines) {
  std::string script;
  for (const std::string& line : lines) script += line + "\r\n";
  return script;
}

}  // namespace

bool isDottedQuad(std::string_view address) {
  int groups = 0;
  while (true) {
    size_t digits = 0;
    int value = 0;
    while (digits < address.size() && address[digits] >= '0' && address[digits] <= '9') {
      value = value * 10 + (address[digits] - '0');
      if (++digits > 3) return false;
    }
    if (digits == 0 || value > 255) return false;
    address.remove_prefix(digits);
    if (++groups == 4) return address.empty();
    if (address.empty() || address.front() != '.') return false;
    address.remove_prefix(1);
  }
}

std::string maskFromPrefix(int p) {
  int bits = p >= 1 && p <= 32 ? p : 24;
  std::string mask;
  for (int i = 0; i < 4; ++i) {
    int byte = 0;
    if (bits >= 8) {
      byte = 255;
      bits -= 8;
    } else if (bits > 0) {
      byte = ~(255 >> bits) & 255;
      bits = 0;
    }
    if (i > 0) mask += '.';
    mask += std::to_string(byte);
  }
  return mask;
}

std::string batchQuotedPath(std::string_view path) {
  std::string quoted = "\"";
  for (char c : path) {
    // Do not let a "%" in a folder name reach cmd unescaped: "%x%" would be replaced by a
    // variable's value and the script would start another program.
    quoted += c == '%' ? std::string("%%") : std::string(1, c);
  }
  return quoted + "\"";
}

std::string buildTunnelScript(const std::string& wgExePath, const std::string& configPath,
                              const std::string& industrialIP, int industrialPrefix) {
  const std::string wg = batchQuotedPath(wgExePath);
  const std::string tunnel(kTunnelName), service(kServiceName);
  // The earlier service is removed with its error output hidden, so a missing service prints
  // nothing.
  std::string script = crlfLines({
      "@echo off",
      wg + " /uninstalltunnelservice " + tunnel + " 2>nul",
      "timeout /t 2 /nobreak >nul",
      wg + " /installtunnelservice " + batchQuotedPath(configPath),
  });
  // Do not write anything but a dotted quad into the script: it runs as administrator.
  if (!isDottedQuad(industrialIP)) return script;
  // After 20 polls the wait ends either way, so the address is tried even if the service never
  // showed RUNNING. The netsh add stops at the first exit code 0 or after 12 attempts, and it goes
  // into the active store only.
  return script + crlfLines({
                      "set st=0",
                      ":svcwait",
                      "sc query " + service + " | find \"RUNNING\" >nul && goto svcup",
                      "set /a st+=1",
                      "if %st% geq 20 goto svcup",
                      "timeout /t 1 /nobreak >nul",
                      "goto svcwait",
                      ":svcup",
                      "set tries=0",
                      ":indloop",
                      "netsh interface ipv4 add address name=\"" + tunnel + "\" address=" +
                          industrialIP + " mask=" + maskFromPrefix(industrialPrefix) +
                          " skipassource=true store=active >nul 2>&1",
                      "if %errorlevel%==0 goto inddone",
                      "set /a tries+=1",
                      "if %tries% geq 12 goto inddone",
                      "timeout /t 1 /nobreak >nul",
                      "goto indloop",
                      ":inddone",
                  });
}

std::string buildTeardownScript(const std::string& wgExePath, const std::string& industrial) {
  const std::string tunnel(kTunnelName), service(kServiceName);
  std::string script = crlfLines({"@echo off"});
  // Do not write anything but a dotted quad into the script: it runs as administrator.
  if (isDottedQuad(industrial)) {
    script += crlfLines({"netsh interface ipv4 delete address name=\"" + tunnel +
                         "\" address=" + industrial + " store=active >nul 2>&1"});
  }
  // Each round uninstalls, waits 1 s and stops once sc query's output holds 1060. After 8 rounds
  // the script ends even if the service remains, so the caller has to query again.
  return script +
         crlfLines({
             "set n=0",
             ":tdloop",
             batchQuotedPath(wgExePath) + " /uninstalltunnelservice " + tunnel + " >nul 2>&1",
             "timeout /t 1 /nobreak >nul",
             "sc query " + service + " | find \"1060\" >nul && goto tddone",
             "set /a n+=1",
             "if %n% geq 8 goto tddone",
             "goto tdloop",
             ":tddone",
         });
}

}  // namespace orvane
