// The router list decoder must accept or refuse any bytes without crashing, and what it
// accepts is always an array (or null) of objects.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "backend/devices.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto list = orvane::decodeDevices(input);
  if (list.ok()) {
    std::size_t begin = input.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos || (input[begin] != '[' && input[begin] != 'n')) {
      std::abort();
    }
  } else if (!list.value.empty()) {
    std::abort();  // a refused answer yields no routers
  }
  return 0;
}
