#include "platform/desktop.h"

#include "platform/seam.h"

namespace orvane {
namespace {
SeamSlot<DesktopLauncher> slot(platformDesktopLauncher);
}

const Error errStillRunning = Error::make("o programa não terminou no prazo");

DesktopLauncher& desktopLauncher() { return slot.get(); }
void replaceDesktopLauncher(DesktopLauncher* replacement) { slot.replace(replacement); }

}  // namespace orvane
