// Test program: the program's own entry (start-up, the platform's tray, the end of the
// process) with a ready callback that keeps tasks busy the way the running application
// does: tasks that log and change the menu without pause, a menu loop waiting for clicks,
// and dialogs of the dialog host opening and closing (its UI thread and close watchers).
// Once all of them are under way it asks the tray to quit, while they still run.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/entry.h"
#include "assets/assets.h"
#include "core/log.h"
#include "tests/ui/fake_host.h"
#include "ui/ui.h"

namespace {

using namespace orvane;

constexpr int kLoggers = 4;
constexpr int kDialogTasks = 2;
constexpr int kRoundsBeforeQuit = 50;  // each task's rounds before the quit is asked

std::atomic<int> tasksUnderWay{0};

void countRound(int round) {
  if (round == kRoundsBeforeQuit) ++tasksUnderWay;
}

void logAndChangeTheMenu(int task, TrayItem status) {
  for (int round = 0;; ++round) {
    logf("tarefa %d, linha %d", task, round);
    status.setTitle("Status: " + std::to_string(round));
    if (round % 25 == 0) tray().setIcon(round % 50 == 0 ? iconOnICO() : iconOffICO());
    countRound(round);
  }
}

// Under way from its first dialog on: the quit does not wait for the dialog host's
// progress, only for the dialogs to be opening and closing.
void openAndCloseDialogs() {
  ++tasksUnderWay;
  for (;;) {
    uiOpts options;
    options.title = "Sobre o Orvane Connect";
    options.width = 400;
    options.height = 300;
    options.html = "<p>Orvane Connect</p>";
    Result<uiHandle> dialog = runUIAsync(options);
    if (dialog.ok()) dialog.value.Close();
  }
}

// A task that fails on purpose, when asked: the crash report must name it.
// The address comes from a volatile so the compiler cannot see (and drop) the bad write.
volatile std::uintptr_t badAddress = 16;
void failOnPurpose() { *reinterpret_cast<volatile int*>(badAddress) = 42; }

void onReady() {
  if (std::getenv("ORVANE_PROBE_CRASH") != nullptr) std::thread(failOnPurpose).join();
  TrayFacility& t = tray();
  t.setTooltip("Orvane Connect v2.2.1 — acesso remoto industrial");
  TrayItem status = t.addItem("Status: verificando...", "");
  status.disable();
  std::thread([&t] {
    while (t.waitForClick()) {
    }
  }).detach();
  for (int i = 0; i < kLoggers; ++i) std::thread(logAndChangeTheMenu, i, status).detach();
  // The dialog host's UI thread first, so its start (which writes the window's icon file)
  // is over when the tasks begin.
  uiInit();
  for (int i = 0; i < kDialogTasks; ++i) std::thread(openAndCloseDialogs).detach();
  while (tasksUnderWay.load() < kLoggers + kDialogTasks) std::this_thread::yield();
  logf("saindo");
  t.quit();
}

}  // namespace

int main() {
  // A host window whose UI thread runs the dialog host's code like the real one; it is
  // never destroyed, like the product's.
  static FakeHost* host = new FakeHost;
  replaceHostWindow(host);
  endProcess(runApp(platformStartupSystem(), tray(), onReady));
}
