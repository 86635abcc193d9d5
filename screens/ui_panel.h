#pragma once
// The tray panel: the borderless flyout above the tray that shows whether the user is
// signed in and connected, with the actions that make sense in that state.
#include <functional>
#include <string>

#include "core/config.h"
#include "tunnel/tunnel_status.h"
#include "ui/ui.h"

namespace orvane {

enum class TrayPanelState {
  kNoAccount,     // no token, whatever the tunnel does
  kDisconnected,  // a token, the tunnel not running
  kStopped,       // a token, the tunnel installed but stopped (as the tray says)
  kConnected,     // a token, the tunnel running
};
// `stopped`: the tray shows the installed tunnel as stopped, not as starting.
TrayPanelState trayPanelState(const Config& c, const WgStatus& status, bool stopped = false);

// The panel's body for a state: `c` gives ConnectedSite and IndustrialIP, `subnet` the
// network the running tunnel reaches.
std::string trayPanelBody(TrayPanelState state, const Config& c, const std::string& subnet);
// The window record: borderless, anchored at the bottom right, never queued.
uiOpts trayPanelWindow();

// What the tray puts into the panel. `runAction` runs an action code ("connect", "login",
// "quit", ...) on a worker task once the panel has closed; `watchFocus`, when set, runs
// on a task of its own with the panel's handle once the panel is open, to close the panel
// when it loses the focus; `tunnelStopped`, when set, tells whether the tray shows the
// installed tunnel as stopped. One button per showing runs its action: a double click runs
// it once.
struct TrayPanelHooks {
  std::function<void(const std::string& code)> runAction;
  std::function<void(const uiHandle& panel)> watchFocus;
  std::function<bool()> tunnelStopped;
};
// Shows the panel for the state of this moment and returns when it has closed; shows
// nothing when another dialog is open or no page can be shown.
void showTrayPanel(const TrayPanelHooks& hooks);

}  // namespace orvane
