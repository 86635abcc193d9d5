// The built-in images are what the tray and the pages expect of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "assets/assets.h"

namespace orvane {
namespace {

// Builds a little-endian value of `bytes` bytes (at most four) by taking the last byte first and
// shifting each earlier one in below it; bytes 07 00 give 7.
std::uint32_t le(std::string_view b, size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | std::uint8_t(b[at + i]);
  return v;
}
// The big-endian counterpart for four bytes, the order PNG stores its numbers in.
std::uint32_t be32(std::string_view b, size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | std::uint8_t(b[at + i]);
  return v;
}

// Width, height, bit depth and colour type of a PNG's header.
struct PngHeader {
  std::uint32_t width = 0, height = 0;
  int depth = 0, colour = 0;
};
// The fields sit at fixed places: 8 signature bytes, then the first chunk's 4-byte length and
// 4-byte type, so IHDR's width starts at 16, height at 20, depth at 24 and colour type at 25.
PngHeader pngHeader(std::string_view png) {
  EXPECT_EQ(png.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  return {be32(png, 16), be32(png, 20), std::uint8_t(png[24]), std::uint8_t(png[25])};
}

TEST(Assets, TrayIconsHoldSevenPngImagesFrom16To256) {
  for (std::string_view ico : {iconOnICO(), iconOffICO()}) {
    // The 6-byte header and seven 16-byte directory entries must all be present before any entry
    // is read.
    ASSERT_GT(ico.size(), 6u + 7 * 16);
    EXPECT_EQ(le(ico, 0, 2), 0u);
    EXPECT_EQ(le(ico, 2, 2), 1u);  // icon
    ASSERT_EQ(le(ico, 4, 2), 7u);
    const std::uint32_t sizes[] = {16, 24, 32, 48, 64, 128, 256};
    for (int i = 0; i < 7; ++i) {
      size_t entry = 6 + 16 * i;
      std::uint32_t dim = std::uint8_t(ico[entry]);
      // A width byte holds at most 255, so 0 stands for 256.
      EXPECT_EQ(dim == 0 ? 256 : dim, sizes[i]);
      EXPECT_EQ(le(ico, entry + 6, 2), 32u);  // bits per pixel
      std::uint32_t length = le(ico, entry + 8, 4), offset = le(ico, entry + 12, 4);
      // The sum is taken in 64 bits so a large offset plus length cannot wrap round and pass the
      // bound.
      ASSERT_LE(std::uint64_t(offset) + length, ico.size());
      PngHeader png = pngHeader(ico.substr(offset, length));
      EXPECT_EQ(png.width, sizes[i]);
      EXPECT_EQ(png.height, sizes[i]);
      EXPECT_EQ(png.depth, 8);
      EXPECT_EQ(png.colour, 6);  // RGBA
    }
  }
  EXPECT_NE(iconOnICO(), iconOffICO());
}

TEST(Assets, LogoIs974By294WithAlpha) {
  PngHeader png = pngHeader(logoPNG());
  EXPECT_EQ(png.width, 974u);
  EXPECT_EQ(png.height, 294u);
  EXPECT_EQ(png.depth, 8);
  EXPECT_EQ(png.colour, 6);
}

}  // namespace
}  // namespace orvane
