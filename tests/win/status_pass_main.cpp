// Benchmark program (scripts/bench.sh): one status pass every 5 seconds, the old way or the
// new, so that the processor time of a Wine session running it tells what the pass costs.
//   old  the pass as the program made it before: sc.exe query started hidden with a pipe
//        for its output (the program's own process runner), the output searched for the
//        state, and while running the configuration read
//   new  the pass the program makes now (getWgStatus: the service manager, and the
//        configuration's stamp while running)
//   none no pass at all: what a Wine session costs by itself, to set against the others
// After a settling time (the Wine session's own start) it prints "window begins", runs the
// passes for the window, prints "window ends passes=<n> wall_ms=<ms>" and exits 10 seconds
// later; the caller reads the session's processor time at those two lines.
//
// Usage: orvane_status_pass.exe old|new|none <settle seconds> <window seconds>
#include <windows.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/process.h"
#include "tunnel/process_runner.h"
#include "tunnel/tunnel_status.h"
#include "tunnel/wireguard.h"

namespace orvane {
namespace {

constexpr DWORD kPassMs = 5000;
// After "window ends": the caller reads the session's processes before they go.
constexpr DWORD kReadingMs = 10000;

bool containsAny(std::string_view text, std::initializer_list<std::string_view> needles) {
  for (std::string_view needle : needles) {
    if (text.find(needle) != std::string_view::npos) return true;
  }
  return false;
}

// The old pass: the tool's output searched for its fixed texts.
int oldPass() {
  ProcessOutput query = processRunner().runHidden(scExe(), {"query", std::string(kServiceName)});
  if (query.err || query.output.find("1060") != std::string::npos) return kWgAbsent;
  if (!containsAny(query.output, {": 4  ", ":  4  ", "RUNNING", "EM EXECU"})) return kWgNotRunning;
  Result<std::string> config = readFile(wgConfigPath());
  if (!config.err) networkFromConfig(config.value);
  return kWgRunning;
}

enum class Way { kOld, kNew, kNone };

int run(Way way, DWORD settleSeconds, DWORD windowSeconds) {
  Sleep(settleSeconds * 1000);
  std::printf("window begins\n");
  std::fflush(stdout);
  const ULONGLONG begun = GetTickCount64();
  const ULONGLONG end = begun + ULONGLONG(windowSeconds) * 1000;
  int passes = 0;
  for (ULONGLONG now = begun; now < end; now = GetTickCount64()) {
    if (way == Way::kOld) oldPass();
    if (way == Way::kNew) getWgStatus();
    if (way != Way::kNone) ++passes;
    // Like the status loop: the next pass 5 seconds after this one ended.
    const ULONGLONG left = end - GetTickCount64();
    Sleep(static_cast<DWORD>(left < kPassMs ? left : kPassMs));
  }
  std::printf("window ends passes=%d wall_ms=%llu\n", passes, GetTickCount64() - begun);
  std::fflush(stdout);
  Sleep(kReadingMs);  // the session's processes still run while the caller reads them
  return 0;
}

}  // namespace
}  // namespace orvane

int wmain(int argc, wchar_t** argv) {
  using orvane::Way;
  const std::wstring mode = argc == 4 ? argv[1] : L"";
  if (mode != L"old" && mode != L"new" && mode != L"none") {
    std::fprintf(stderr,
                 "usage: orvane_status_pass.exe old|new|none <settle seconds> <window seconds>\n");
    return 2;
  }
  const Way way = mode == L"old" ? Way::kOld : mode == L"new" ? Way::kNew : Way::kNone;
  return orvane::run(way, static_cast<DWORD>(_wtoi(argv[2])), static_cast<DWORD>(_wtoi(argv[3])));
}
