#include "tunnel/tunnel_commands.h"

#include <vector>

#include "tunnel/wireguard.h"

namespace orvane {
namespace {

const std::string kTunnel(kTunnelName);
const std::string kService(kServiceName);

// "C:\Windows\system32\sc.exe" query WireGuardTunnel$orvane | "C:\...\find.exe" "<text>" >nul
std::string serviceQueryFinds(std::string_view text) {
  return cmdSystemTool("sc.exe") + " query " + kService + " | " + cmdSystemTool("find.exe") +
         " \"" + std::string(text) + "\" >nul";
}

// The service query's output with a line that shows state 4, RUNNING in every display
// language ("ESTADO : 4  EM EXECUÇÃO" on a Portuguese Windows). The exit code lines of a
// stopped service may show 4 too, but always with "(0x" after it:
//   "...\sc.exe" query WireGuardTunnel$orvane | "...\find.exe" ": 4  " | "...\find.exe" /v "(0x"
//   >nul
std::string serviceQueryShowsRunning() {
  return cmdSystemTool("sc.exe") + " query " + kService + " | " + cmdSystemTool("find.exe") +
         " \": 4  \" | " + cmdSystemTool("find.exe") + " /v \"(0x\" >nul";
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

// Without an industrial address (one line here, wrapped):
//   "C:\Program Files\Orvane Connect\wireguard.exe" /uninstalltunnelservice orvane 2>nul
//   & "C:\Windows\system32\timeout.exe" /t 2 /nobreak >nul
//   & "C:\Program Files\Orvane Connect\wireguard.exe" /installtunnelservice
//     "C:\ProgramData\WireGuard\<user>\orvane.conf"
// and with one, after that:
//   & set "up=" & set "polled=" & (for /l %i in (1,1,20) do (if not defined up (
//       (if defined polled <timeout 1 s>) & set "polled=1"
//       & "...\sc.exe" query WireGuardTunnel$orvane | "...\find.exe" ": 4  "
//         | "...\find.exe" /v "(0x" >nul
//       & if errorlevel 0 if not errorlevel 1 set "up=1")))
//   & set "added=" & set "tried=" & (if not defined added ((if defined tried <timeout 1 s>)
//       & set "tried=1" & "...\netsh.exe" interface ipv4 add address name="orvane"
//       address=192.168.10.250 mask=255.255.255.0 skipassource=true store=active >nul 2>&1
//       & if errorlevel 0 if not errorlevel 1 set "added=1")) & ... 12 times in all
Result<ElevatedCmd> buildTunnelCommand(const std::string& wgExePath, const std::string& configPath,
                                       const std::string& industrialIP, int industrialPrefix) {
  Result<std::string> wg = cmdQuotedPath(wgExePath);
  if (wg.err) return {{}, wg.err};
  Result<std::string> config = cmdQuotedPath(configPath);
  if (config.err) return {{}, config.err};
  std::vector<std::string> steps{
      wg.value + " /uninstalltunnelservice " + kTunnel + " 2>nul",
      cmdPause(2),
      wg.value + " /installtunnelservice " + config.value,
  };
  // Do not write anything but a dotted quad into the command: it runs as administrator.
  if (isDottedQuad(industrialIP)) {
    steps.push_back(cmdClearFlags({"up", "polled"}));
    steps.push_back(cmdLoop(20, "up",
                            cmdPauseAfterFirst("polled") + " & " + serviceQueryShowsRunning() +
                                " & " + cmdFlagIfSucceeded("up")));
    const std::string addAddress =
        cmdSystemTool("netsh.exe") + " interface ipv4 add address name=\"" + kTunnel +
        "\" address=" + industrialIP + " mask=" + maskFromPrefix(industrialPrefix) +
        " skipassource=true store=active >nul 2>&1";
    steps.push_back(cmdClearFlags({"added", "tried"}));
    // Written out: the polling above holds the one loop a command may have.
    steps.push_back(cmdLoopWrittenOut(
        12, "added",
        cmdPauseAfterFirst("tried") + " & " + addAddress + " & " + cmdFlagIfSucceeded("added")));
  }
  return elevatedCmd(steps);
}

// [ "C:\Windows\system32\netsh.exe" interface ipv4 delete address name="orvane"
//     address=192.168.10.250 store=active >nul 2>&1 & ]
//   set "gone=" & (for /l %i in (1,1,8) do (if not defined gone (
//     "C:\Program Files\Orvane Connect\wireguard.exe" /uninstalltunnelservice orvane >nul 2>&1
//     & <timeout 1 s> & "...\sc.exe" query WireGuardTunnel$orvane | "...\find.exe" "1060" >nul
//     & if errorlevel 0 if not errorlevel 1 set "gone=1")))
Result<ElevatedCmd> buildTeardownCommand(const std::string& wgExePath,
                                         const std::string& industrial) {
  Result<std::string> wg = cmdQuotedPath(wgExePath);
  if (wg.err) return {{}, wg.err};
  std::vector<std::string> steps;
  // Do not write anything but a dotted quad into the command: it runs as administrator.
  if (isDottedQuad(industrial)) {
    steps.push_back(cmdSystemTool("netsh.exe") + " interface ipv4 delete address name=\"" +
                    kTunnel + "\" address=" + industrial + " store=active >nul 2>&1");
  }
  steps.push_back(cmdClearFlags({"gone"}));
  steps.push_back(cmdLoop(8, "gone",
                          wg.value + " /uninstalltunnelservice " + kTunnel + " >nul 2>&1 & " +
                              cmdPause(1) + " & " + serviceQueryFinds("1060") + " & " +
                              cmdFlagIfSucceeded("gone")));
  return elevatedCmd(steps);
}

}  // namespace orvane
