#pragma once
// The update flow: the checker that finds a new version every six hours and announces it
// in the tray menu and the update prompt, and the update itself, which removes the tunnel,
// downloads and checks the installer, starts its elevated install and quits.
#include <optional>

#include "platform/tray.h"
#include "ui/ui.h"
#include "update/update.h"

namespace orvane {

// The tray menu's update item ("⬆ Atualizar para v..."), created hidden by the tray menu
// and handed over once, before updateChecker starts.
void setUpdateMenuItem(TrayItem item);

// Forever: 15 seconds after start, then every 6 hours, one update check. Runs on a task of
// its own, started once when the tray is ready.
[[noreturn]] void updateChecker();
// One check: settings read afresh, the manifest fetched; a newer version is remembered in
// pendingUpdate, shown in the menu item and, once per version, offered in the prompt on a
// task of its own. Failures are silent.
void checkForUpdate();

// The copy of pendingUpdate that the tray menu's update item hands to showUpdatePrompt.
std::optional<latestInfo> currentPendingUpdate();

// Asks whether to update now (the prompt page, or the native question without pages) and
// on yes runs doUpdateWork. Returns when the prompt has closed; a successful update quits
// the program instead. Nothing for no manifest.
void showUpdatePrompt(std::optional<latestInfo> info);
// The update itself, for the manifest `info`, with `prog` the open prompt page (a null
// handle after the native question). A failure closes the page, shows its message and
// leaves the program running; one update runs at a time.
void doUpdateWork(std::optional<latestInfo> info, const uiHandle& prog);
// True while an update runs: the tunnel that goes away then is the program's doing.
bool updateInProgress();

}  // namespace orvane
