// Benchmark (scripts/bench.sh): how long a person waits for the pages in the Chromium host
// behind the real dialog host.
//   PageShown: from the request of a screen (the connection progress) to its window shown
//     with its document loaded, then closed again before the next round.
//   EmptyPageShown: the same for an empty page, the floor that the host and the browser
//     set on this machine, whatever the page holds.
//   BindingToHandler: from a page's call of a binding to its native handler running on the
//     UI thread (the call is made through the DevTools pipe, whose own share is included).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "screens/ui_screens.h"
#include "ui/host_testing.h"
#include "ui/posix/chromium_host.h"
#include "ui/ui.h"

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;

ChromiumHost* host = nullptr;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void closeAndWaitHidden(const uiHandle& h) {
  h.CloseWait();
  host->waitForWindow([] { return !host->visible(); });
  uiWaitUntilNoDialog();
}

// The first page also starts the browser, as the program's first window does.
void PageShown(benchmark::State& state) {
  for (auto _ : state) {
    const Clock::time_point asked = Clock::now();
    uiHandle h = uiConnectingOpen("Fábrica Norte");
    if (!h.d || !host->waitForWindow([] { return host->visible(); }) ||
        !host->waitInPage("document.readyState==='complete'&&!!document.getElementById('steps')")) {
      state.SkipWithError("the progress page did not show");
      break;
    }
    state.SetIterationTime(secondsSince(asked));
    closeAndWaitHidden(h);
  }
}

void EmptyPageShown(benchmark::State& state) {
  for (auto _ : state) {
    const Clock::time_point asked = Clock::now();
    uiOpts o;
    o.title = "Orvane Connect";
    o.width = 380;
    o.height = 200;
    o.html = "<!doctype html><html><body><p id=\"empty\"></p></body></html>";
    Result<uiHandle> h = runUIAsync(std::move(o));
    if (h.err || !host->waitForWindow([] { return host->visible(); }) ||
        !host->waitInPage("document.readyState==='complete'&&!!document.getElementById('empty')")) {
      state.SkipWithError("the empty page did not show");
      break;
    }
    state.SetIterationTime(secondsSince(asked));
    closeAndWaitHidden(h.value);
  }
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
