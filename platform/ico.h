#pragma once
// The directory of a Windows icon file (ICO): which images it holds and where.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orvane {

struct IcoImage {
  int width = 0;  // pixels; the file's 0 means 256
  int height = 0;
  std::uint8_t colorCount = 0;
  std::uint16_t planes = 0;
  std::uint16_t bitCount = 0;
  std::string_view data;  // the image itself (a BMP header with pixels, or a PNG file)
};

// The images of `ico`, in file order; nullopt when it is not an icon file or an image
// lies outside it.
std::optional<std::vector<IcoImage>> readIcoDirectory(std::string_view ico);

}  // namespace orvane
