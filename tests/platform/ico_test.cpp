#include "platform/ico.h"

#include <gtest/gtest.h>

#include "assets/assets.h"

namespace orvane {
namespace {

TEST(IcoDirectory, ReadsTheSevenImagesOfTheTrayIcons) {
  for (std::string_view ico : {iconOnICO(), iconOffICO()}) {
    auto images = readIcoDirectory(ico);
    ASSERT_TRUE(images.has_value());
    std::vector<int> sizes;
    for (const IcoImage& image : *images) {
      sizes.push_back(image.width);
      EXPECT_EQ(image.height, image.width);
      EXPECT_EQ(image.bitCount, 32);
      EXPECT_EQ(image.data.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));
  }
}

// A one-image icon whose 4-byte image follows the directory at offset 22.
std::string oneImageIcon() {
  std::string ico("\0\0\1\0\1\0", 6);
  ico += std::string("\x10\x10\0\0\1\0\x20\0\4\0\0\0\x16\0\0\0", 16);
  ico += "DATA";
  return ico;
}

TEST(IcoDirectory, RefusesWhatIsNotAWholeIconFile) {
  ASSERT_TRUE(readIcoDirectory(oneImageIcon()).has_value());
  EXPECT_EQ(readIcoDirectory(oneImageIcon())->at(0).data, "DATA");

  struct Case {
    const char* name;
    size_t at;  // byte to change, or npos to cut the file
    char value;
    size_t keep = 0;  // bytes kept when cutting
  };
  const Case cases[] = {
      {"empty", std::string::npos, 0, 0},
      {"header only", std::string::npos, 0, 6},
      {"directory cut short", std::string::npos, 0, 20},
      {"image cut short", std::string::npos, 0, 25},
      {"a cursor file (type 2)", 2, '\2'},
      {"no images", 4, '\0'},
      {"more images than entries", 4, '\2'},
      {"image size zero", 14, '\0'},
      {"image size past the end", 14, '\5'},
      {"offset past the end", 18, '\x17'},
      {"offset near 4 GiB", 21, '\xff'},
  };
  for (const Case& c : cases) {
    std::string ico = oneImageIcon();
    if (c.at == std::string::npos) {
      ico.resize(c.keep);
    } else {
      ico[c.at] = c.value;
    }
    EXPECT_FALSE(readIcoDirectory(ico).has_value()) << c.name;
  }
}

TEST(IcoDirectory, ZeroWidthMeans256) {
  std::string ico = oneImageIcon();
  ico[6] = '\0';
  ico[7] = '\0';
  EXPECT_EQ(readIcoDirectory(ico)->at(0).width, 256);
  EXPECT_EQ(readIcoDirectory(ico)->at(0).height, 256);
}

}  // namespace
}  // namespace orvane
