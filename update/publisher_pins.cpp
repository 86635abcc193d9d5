/*
 * publisherPins copies the vector installed by replacePublisherPins, or the built-in pins while
 * none is installed.
 */
#include "update/publisher_pins.h"

#include <atomic>

namespace orvane {
namespace {
std::atomic<const std::vector<SignerIdentity>*> replacement{nullptr};
}

std::vector<SignerIdentity> publisherPins() {
  const std::vector<SignerIdentity>* pins = replacement.load();
  return pins != nullptr ? *pins : builtInPublisherPins();
}

// Only the pointer is stored; the caller keeps the vector alive.
void replacePublisherPins(const std::vector<SignerIdentity>* pins) { replacement.store(pins); }

}  // namespace orvane
