#pragma once
#include <ctime>

#include "platform/clock.h"

namespace orvane {
// The broken-down local time of `t`, from the C library's thread-safe variant.
LocalTime localTimeOf(std::time_t t);
}  // namespace orvane
