#pragma once
// Optional Windows functions are looked up when called, through this one typed helper,
// so the program still starts on systems that lack them.
#include <windows.h>

namespace orvane {

template <class Function>
Function* lookupFunction(const wchar_t* library, const char* name) {
  HMODULE module = GetModuleHandleW(library);
  if (module == nullptr) module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace orvane
