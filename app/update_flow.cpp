#include "app/update_flow.h"

#include "app/update_flow_testing.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "app/tray_menu.h"
#include "base/format.h"
#include "core/config.h"
#include "core/log.h"
#include "core/product.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "screens/ui_screens.h"
#include "tunnel/tunnel_install.h"
#include "tunnel/tunnel_status.h"
#include "update/update_install.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

std::mutex itemMu;
TrayItem updateItem;  // guarded by itemMu

// The version whose prompt the checker opened last; touched only by the checker's task.
std::string lastNotified;

// The installer and its command have fixed names, so only one update may run at a time;
// the native question is asked once at a time for the same reason.
std::atomic<bool> updateRunning{false};
std::mutex nativeQuestionMu;

TrayItem menuItem() {
  std::lock_guard lock(itemMu);
  return updateItem;
}

}  // namespace

void setUpdateMenuItem(TrayItem item) {
  std::lock_guard lock(itemMu);
  updateItem = item;
}

void resetUpdateFlowForTests() {
  lastNotified.clear();
  updateRunning = false;
}

void checkForUpdate() {
  Config c = loadConfig();  // afresh, so that a changed PanelURL counts at the next check
  Result<latestInfo> latest = fetchLatest(c);
  if (!latest.ok() || !newerVersion(latest.value.Version, kVersion)) return;
  const latestInfo& info = latest.value;
  logf("Atualização disponível: v%s (atual v%s)", info.Version, kVersion);
  {
    std::lock_guard lock(updateMu);
    pendingUpdate = info;
  }
  TrayItem item = menuItem();
  item.setTitle("⬆ Atualizar para v" + info.Version);  // shows it too
  if (lastNotified != info.Version) {
    lastNotified = info.Version;
    std::thread(showUpdatePrompt, info).detach();
  }
}

void updateChecker() {
  sleepFor(15s);
  for (;;) {
    checkForUpdate();
    sleepFor(6h);
  }
}

bool updateInProgress() { return updateRunning; }

std::optional<latestInfo> currentPendingUpdate() {
  std::lock_guard lock(updateMu);
  return pendingUpdate;
}

void showUpdatePrompt(std::optional<latestInfo> info) {
  if (!info) return;
  Error page = uiUpdatePrompt(std::string(kVersion), info->Version,
                              [info](const uiHandle& prog) { doUpdateWork(info, prog); });
  if (!page) return;
  // A second question while one is open (the checker's and the menu's) would only offer
  // the same update twice.
  std::unique_lock question(nativeQuestionMu, std::try_to_lock);
  if (!question.owns_lock() || updateRunning) return;
  const std::string text = format(
      "Nova versão do Orvane Connect disponível: v%s\n(você está na v%s)\n\nDeseja atualizar "
      "agora? A conexão VPN será encerrada\ne o app reabre sozinho ao final.",
      info->Version, kVersion);
  if (nativeDialogs().question("Orvane Connect — atualização", text, "Atualizar", "Mais tarde")) {
    doUpdateWork(info, uiHandle{});
  }
}

void doUpdateWork(std::optional<latestInfo> info, const uiHandle& prog) {
  if (!info) return;
  if (updateRunning.exchange(true)) {
    prog.CloseWait();  // the update under way ends the program or reports its own failure
    return;
  }
  tunnelChangeBegins();
  logf("Atualizando para v%s...", info->Version);
  Config c = loadConfig();
  if (tunnelInstalled()) teardownTunnel(c.IndustrialIP);  // the settings stay as they are

  if (std::optional<UpdateStepError> failed = startUpdateInstall(*info)) {
    logf("ERRO atualização: %v", failed->cause);
    prog.CloseWait();
    showMsg("error", failed->shown.title, failed->shown.message);
    updateRunning = false;  // the menu item stays for another try
    return;
  }
  logf("Instalador v%s disparado — fechando para atualizar.", info->Version);
  sleepFor(500ms);
  tray().quit();
}

}  // namespace orvane
