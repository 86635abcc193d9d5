#pragma once

namespace orvane {

// The tray facility's ready callback: builds the menu and starts the long-running tasks.
void onReady();

}  // namespace orvane
