// Benchmark (scripts/bench.sh): the connect flow's own time on top of its fixed waits. The
// flow runs on the simulated PC with a stored token and an account of one router, without
// pages (no browser: no window to wait for); its waits are on a fake clock that moves at
// once when something sleeps, and the backend's two answers come at once from a script.
// What remains of the real time is the flow's own work: the settings, the configuration
// file, the elevated tunnel command on the simulated cmd.exe, the status queries, the log
// and the tray. The simulated time it spent waiting is reported beside it.
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/connect_flow.h"
#include "app/disconnect_flow.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_http.h"
#include "tests/app/simulated_pc.h"
#include "tests/ui/fake_host.h"
#include "ui/host_window.h"

namespace orvane {
namespace {

using RealClock = std::chrono::steady_clock;

// The backend's answers, as the development backend gives them for its first router.
HttpAnswer routersAnswer() {
  return {200, "",
          R"([{"id":"rt-001","name":"Fábrica Norte","online":true,)"
          R"("last_status":{"wan_active":"ethernet"}}])"};
}
HttpAnswer accessAnswer() {
  return {200, "",
          R"({"wg_config":"[Interface]\nPrivateKey = a2V5\nAddress = 10.77.0.2/32\n\n[Peer]\n)"
          R"(AllowedIPs = 10.77.0.1/32, 192.168.50.0/24\n","pc_wg_ip":"10.77.0.2",)"
          R"("pi_lan_ips":["192.168.50.1/24"],"industrial_ip":"192.168.50.200",)"
          R"("industrial_prefixlen":24})"};
}

void ConnectFlowOwnTime(benchmark::State& state) {
  SimulatedPC pc;
  FakeHost noBrowser;  // a browser that cannot start: no page, as without WebView2
  noBrowser.createSucceeds = false;
  replaceHostWindow(&noBrowser);
  FakeClock clock;
  ScopedSeam<Clock> clockSeam(replaceClock, clock);
  FakeHttpTransport backend;
  ScopedSeam<HttpTransport> backendSeam(replaceHttpTransport, backend);
  Config c;
  c.APIURL = "https://api.orvane.test";
  c.BackendToken = "token";
  pc.saveSettings(c);

  double waited = 0;
  for (auto _ : state) {
    backend.answers.clear();
    backend.answers.push_back({routersAnswer(), {}});
    backend.answers.push_back({accessAnswer(), {}});
    const auto simulatedStart = clock.now();
    const RealClock::time_point start = RealClock::now();
    connectFlow();
    state.SetIterationTime(std::chrono::duration<double>(RealClock::now() - start).count());
    waited += std::chrono::duration<double>(clock.now() - simulatedStart).count();
    if (loadConfig().ConnectedSite != "Fábrica Norte") {
      state.SkipWithError("the flow did not connect");
      break;
    }
    state.PauseTiming();
    disconnect();  // the next round starts without a tunnel
    state.ResumeTiming();
  }
  replaceHostWindow(nullptr);
  state.counters["fixed_waits_s"] = benchmark::Counter(waited, benchmark::Counter::kAvgIterations);
}

BENCHMARK(ConnectFlowOwnTime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
}  // namespace orvane

BENCHMARK_MAIN();
