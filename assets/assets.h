#pragma once
// The binaries of assets/, built into the program (see make-assets.py for how they are made).
#include <string_view>

namespace orvane {

std::string_view iconOnICO();   // tray icon, connected: seven PNG images, 16 to 256 px
std::string_view iconOffICO();  // tray icon, not connected: the same drawing in greys
std::string_view logoPNG();     // 974 x 294, 8-bit RGBA

}  // namespace orvane
