// Benchmark (scripts/bench.sh): how long a person waits for the pages in the Chromium host
// behind the real dialog host.
//   PageShown: from the request of a screen (the connection progress) to its window shown
//     with its document loaded, then closed again before the next round. The moment counted
//     is the later of the window's showing and the page's load event, as the page's own
//     timing gives it; the counter "detected_ms" is when the benchmark's own question to the
//     page saw both, which adds the question's way through the browser.
//   EmptyPageShown: the same for an empty page, the floor that the host and the browser
//     set on this machine, whatever the page holds.
//   BindingToHandler: from a page's call of a binding to its native handler running on the
//     UI thread (the call is made through the DevTools pipe, whose own share is included).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "screens/ui_screens.h"
#include "ui/host_testing.h"
#include "ui/posix/chromium_host.h"
#include "ui/ui.h"

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;
using WallClock = std::chrono::system_clock;  // the clock of the page's own timing

ChromiumHost* host = nullptr;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double epochMilliseconds(WallClock::time_point t) {
  return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
}

void closeAndWaitHidden(const uiHandle& h) {
  h.CloseWait();
  host->waitForWindow([] { return !host->visible(); });
  uiWaitUntilNoDialog();
}

// Opens a page with `open`, waits until its window shows the loaded document `ready` checks
// and sets the iteration's time as described above; false when the page did not show.
bool timeShownPage(benchmark::State& state, const std::function<uiHandle()>& open,
                   const std::string& ready, double& detectedMs) {
  const WallClock::time_point asked = WallClock::now();
  const Clock::time_point askedSteady = Clock::now();
  uiHandle h = open();
  if (!h.d || !host->waitForWindow([] { return host->visible(); })) return false;
  const double visibleAt = epochMilliseconds(WallClock::now());
  if (!host->waitInPage("document.readyState==='complete'&&" + ready)) return false;
  detectedMs += secondsSince(askedSteady) * 1000;
  Result<nlohmann::json> load = host->evaluate(
      "performance.timeOrigin+performance.getEntriesByType('navigation')[0].loadEventStart");
  if (!load.ok() || !load.value.is_number()) return false;
  const double shownAt = std::max(visibleAt, load.value.get<double>());
  state.SetIterationTime((shownAt - epochMilliseconds(asked)) / 1000);
  closeAndWaitHidden(h);
  return true;
}

// The first page also starts the browser, as the program's first window does.
void PageShown(benchmark::State& state) {
  double detectedMs = 0;
  for (auto _ : state) {
    if (!timeShownPage(
            state, [] { return uiConnectingOpen("Fábrica Norte"); },
            "!!document.getElementById('steps')", detectedMs)) {
      state.SkipWithError("the progress page did not show");
      break;
    }
  }
  state.counters["detected_ms"] =
      benchmark::Counter(detectedMs, benchmark::Counter::kAvgIterations);
}

void EmptyPageShown(benchmark::State& state) {
  double detectedMs = 0;
  for (auto _ : state) {
    auto open = [] {
      uiOpts o;
      o.title = "Orvane Connect";
      o.width = 380;
      o.height = 200;
      o.html = "<!doctype html><html><body><p id=\"empty\"></p></body></html>";
      Result<uiHandle> h = runUIAsync(std::move(o));
      return h.ok() ? h.value : uiHandle{};
    };
    if (!timeShownPage(state, open, "!!document.getElementById('empty')", detectedMs)) {
      state.SkipWithError("the empty page did not show");
      break;
    }
  }
  state.counters["detected_ms"] =
      benchmark::Counter(detectedMs, benchmark::Counter::kAvgIterations);
}

void BindingToHandler(benchmark::State& state) {
  auto reached = std::make_shared<std::atomic<Clock::rep>>(0);
  uiOpts o;
  o.title = "Orvane Connect";
  o.width = 380;
  o.height = 200;
  o.html =
      "<!doctype html><html><body><button onclick=\"goRetry()\">Tentar de novo</button>"
      "</body></html>";
  o.binds = [reached](const uiHandle&) {
    return uiHandlers{{"goRetry", uiAction([reached] {
                         reached->store(Clock::now().time_since_epoch().count());
                       })}};
  };
  Result<uiHandle> opened = runUIAsync(std::move(o));
  if (opened.err || !host->waitInPage("document.readyState==='complete'")) {
    state.SkipWithError("the page did not show");
    return;
  }
  for (auto _ : state) {
    reached->store(0);
    const Clock::time_point called = Clock::now();
    host->evaluate("goRetry(), 1");
    while (reached->load() == 0 && secondsSince(called) < 5) std::this_thread::yield();
    if (reached->load() == 0) {
      state.SkipWithError("the handler was not reached");
      break;
    }
    const Clock::time_point handled{Clock::duration(reached->load())};
    state.SetIterationTime(std::chrono::duration<double>(handled - called).count());
  }
  closeAndWaitHidden(opened.value);
}

BENCHMARK(PageShown)
    ->Name("FirstPageShown")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(PageShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(EmptyPageShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BindingToHandler)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
}  // namespace orvane

int main(int argc, char** argv) {
  using namespace orvane;
  benchmark::Initialize(&argc, argv);
  host = new ChromiumHost();
  replaceHostWindow(host);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  uiResetForTests([] { host->shutdown(); });
  replaceHostWindow(nullptr);
  delete host;
  return 0;
}
