#include "platform/seam.h"
#include "platform/startup.h"

namespace orvane {
namespace {
SeamSlot<TrayFacility> slot(platformTray);
}

TrayFacility& tray() { return slot.get(); }
void replaceTray(TrayFacility* replacement) { slot.replace(replacement); }

}  // namespace orvane
