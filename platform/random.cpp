#include "platform/random.h"

#include "platform/seam.h"

namespace orvane {
namespace {
SeamSlot<SecureRandom> slot(platformSecureRandom);
}

SecureRandom& secureRandom() { return slot.get(); }
void replaceSecureRandom(SecureRandom* replacement) { slot.replace(replacement); }

}  // namespace orvane
