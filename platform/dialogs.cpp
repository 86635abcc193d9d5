#include "platform/dialogs.h"

#include "platform/seam.h"

namespace orvane {
namespace {
SeamSlot<NativeDialogs> slot(platformNativeDialogs);
}

NativeDialogs& nativeDialogs() { return slot.get(); }
void replaceNativeDialogs(NativeDialogs* replacement) { slot.replace(replacement); }

}  // namespace orvane
