/*
 * Ties a kernel handle's lifetime to one owner that can be moved but not copied, and converts text
 * between UTF-8 and the wide strings Windows calls take.
 */
#pragma once
// Owns a kernel handle and closes it on every path.
#include <windows.h>

#include <string>
#include <string_view>

#include "base/text.h"

namespace orvane {

class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE h) : h_(h) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : h_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~UniqueHandle() { reset(); }

  HANDLE get() const { return h_; }
  // Both null and INVALID_HANDLE_VALUE mean no handle, since Windows calls report failure with
  // either; neither is ever closed.
  bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  // The caller now owns the handle and must close it; this object is left holding null.
  HANDLE release() {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
  }
  void reset(HANDLE h = nullptr) {
    if (valid()) CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_ = nullptr;
};

inline std::wstring wide(std::string_view utf8) {
  std::u16string u16 = utf8ToUtf16(utf8);
  // Each UTF-16 unit is copied into a wchar_t, which is 16 bits on Windows.
  return std::wstring(u16.begin(), u16.end());
}

inline std::string narrow(std::wstring_view utf16) {
  return utf16ToUtf8(std::u16string(utf16.begin(), utf16.end()));
}

}  // namespace orvane
