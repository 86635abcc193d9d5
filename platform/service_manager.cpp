#include "platform/service_manager.h"

#include "platform/seam.h"

namespace orvane {
namespace {
SeamSlot<ServiceManager> slot(platformServiceManager);
}

ServiceManager& serviceManager() { return slot.get(); }
void replaceServiceManager(ServiceManager* replacement) { slot.replace(replacement); }

}  // namespace orvane
