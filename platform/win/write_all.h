#pragma once
// Writes every byte to an open file, in chunks WriteFile accepts.
#include <windows.h>

#include <algorithm>
#include <string_view>

namespace orvane {

inline bool writeAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace orvane
