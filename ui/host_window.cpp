#include "ui/host_window.h"

#include "platform/seam.h"

namespace orvane {
namespace {
SeamSlot<HostWindow> slot(platformHostWindow);
}

HostWindow& hostWindow() { return slot.get(); }
void replaceHostWindow(HostWindow* replacement) { slot.replace(replacement); }

}  // namespace orvane
