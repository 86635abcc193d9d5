#pragma once
// Pictures of what the screen shows, saved as PNG files for a person to look at.
#include <windows.h>

#include <string>

namespace orvane {

// Saves the part `area` of the screen (in physical pixels) as a PNG file at `pngPath`,
// once the picture has stopped changing (a window just drawn reaches the display a moment
// later under Wine).
bool saveScreenArea(RECT area, const std::string& pngPath);

// The folder named by ORVANE_SCREENSHOT_DIR, created if needed; empty when unset, and then
// no pictures are saved.
std::string screenshotDirectory();

}  // namespace orvane
