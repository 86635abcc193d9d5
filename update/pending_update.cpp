/*
 * Defines the update state update.h declares; updateMu guards pendingUpdate.
 */
#include "update/update.h"

namespace orvane {

std::mutex updateMu;
std::optional<latestInfo> pendingUpdate;

}  // namespace orvane
