// PLACEHOLDER until the update flow lands: see app/update_placeholder.h.
#include "app/update_placeholder.h"

namespace orvane {

void updateChecker() {}

void showUpdatePrompt(std::optional<latestInfo>) {}

}  // namespace orvane
