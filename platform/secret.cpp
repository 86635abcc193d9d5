#include "platform/secret.h"

#include "platform/seam.h"

namespace orvane {
namespace {
SeamSlot<SecretProtector> slot(platformSecretProtector);
}

SecretProtector& secretProtector() { return slot.get(); }
void replaceSecretProtector(SecretProtector* replacement) { slot.replace(replacement); }

}  // namespace orvane
