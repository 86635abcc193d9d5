#include "platform/system_info.h"

#include "platform/seam.h"

namespace orvane {
namespace {
SeamSlot<SystemInfo> slot(platformSystemInfo);
}

SystemInfo& systemInfo() { return slot.get(); }
void replaceSystemInfo(SystemInfo* replacement) { slot.replace(replacement); }

}  // namespace orvane
