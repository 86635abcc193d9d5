#pragma once
// What the tray panel hands over to the flows: its action codes, and the watcher that
// closes it when it loses the focus.
#include <string>

#include "ui/ui.h"

namespace orvane {

// Shows the tray panel and returns when it has closed (nothing when another dialog is open
// or no page can be shown).
void showPanel();
// Starts showPanel on a task of its own: the icon's click handlers, on the tray's thread.
void startTrayPanel();
// Runs the action of a panel button on the calling worker task; an unknown code does nothing.
void runPanelAction(const std::string& code);
// Closes the panel once another window has the focus: first look after 500 ms, then every
// 250 ms, until the panel has closed by other means.
void watchPanelFocus(const uiHandle& panel);

}  // namespace orvane
