// Any bytes given as an icon file are refused or read as images that lie inside them.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/ico.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view ico(reinterpret_cast<const char*>(data), size);
  auto images = orvane::readIcoDirectory(ico);
  if (!images) return 0;
  for (const orvane::IcoImage& image : *images) {
    if (image.data.empty() || image.data.data() < ico.data() ||
        image.data.data() + image.data.size() > ico.data() + ico.size()) {
      std::abort();
    }
    if (image.width < 1 || image.width > 256 || image.height < 1 || image.height > 256) {
      std::abort();
    }
  }
  return 0;
}
