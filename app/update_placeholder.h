#pragma once
// PLACEHOLDER until the update flow (app/update_flow.h) lands: the two entry points the tray
// menu calls, with the same signatures. Delete this file and its .cpp when merging it, and
// include app/update_flow.h in app/tray_menu.cpp instead.
#include <optional>

#include "update/update.h"

namespace orvane {

// The long-running update checker (first check after 15 s, then every 6 h). Placeholder:
// returns at once, so the update item stays hidden.
void updateChecker();
// The update prompt for the pending update. Placeholder: nothing to install yet.
void showUpdatePrompt(std::optional<latestInfo> info);

}  // namespace orvane
