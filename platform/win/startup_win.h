#pragma once
#include "platform/startup.h"

namespace orvane {

// Makes the process per-monitor DPI aware (V2 where the system has it).
void uiSetupDPI();

StartupSystem& windowsStartupSystem();

}  // namespace orvane
