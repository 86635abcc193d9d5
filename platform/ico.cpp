#include "platform/ico.h"

namespace orvane {
namespace {

std::uint16_t word(std::string_view bytes, size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::uint32_t dword(std::string_view bytes, size_t at) {
  return word(bytes, at) | static_cast<std::uint32_t>(word(bytes, at + 2)) << 16;
}

}  // namespace

// An ICO file starts with a 6-byte header and one 16-byte entry per image, all little
// endian; our tray icons hold seven PNG images:
//   00 00  01 00  07 00                      reserved, type 1 (icon), 7 images
//   10 10 00 00  01 00 20 00  1b 03 00 00  76 00 00 00
//   |  |  |  |   planes bits  size (795)   offset (118)
//   |  |  |  reserved
//   |  |  colours (0: no palette)
//   width, height (16; 0 stands for 256)
std::optional<std::vector<IcoImage>> readIcoDirectory(std::string_view ico) {
  constexpr size_t kHeader = 6, kEntry = 16;
  if (ico.size() < kHeader || word(ico, 0) != 0 || word(ico, 2) != 1) return std::nullopt;
  const size_t count = word(ico, 4);
  if (count == 0 || ico.size() < kHeader + count * kEntry) return std::nullopt;
  std::vector<IcoImage> images;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = kHeader + i * kEntry;
    const auto byte = [&](size_t offset) { return static_cast<unsigned char>(ico[at + offset]); };
    const std::uint64_t size = dword(ico, at + 8), offset = dword(ico, at + 12);
    if (size == 0 || offset + size > ico.size()) return std::nullopt;
    IcoImage image;
    image.width = byte(0) == 0 ? 256 : byte(0);
    image.height = byte(1) == 0 ? 256 : byte(1);
    image.colorCount = byte(2);
    image.planes = word(ico, at + 4);
    image.bitCount = word(ico, at + 6);
    image.data = ico.substr(offset, size);
    images.push_back(image);
  }
  return images;
}

}  // namespace orvane
