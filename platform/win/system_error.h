#pragma once
// The system's own text for a Win32 error code, as the user's Windows words it.
#include <windows.h>

#include <cstdint>
#include <string>

#include "base/format.h"
#include "platform/win/handle.h"

namespace orvane {

inline std::string systemErrorText(DWORD code) {
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  if (message.empty()) return format("erro %d do sistema", static_cast<std::int64_t>(code));
  return narrow(message);
}

}  // namespace orvane
