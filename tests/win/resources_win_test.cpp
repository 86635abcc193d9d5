// What the built "Orvane Connect.exe" tells Windows about itself: the version shown in its
// properties and the application manifest that the system reads before it starts.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "base/format.h"
#include "base/text.h"
#include "core/paths.h"
#include "core/product.h"
#include "platform/process.h"
#include "platform/win/handle.h"
#include "tests/win/process_harness.h"

namespace orvane {
namespace {

// The product is looked for beside the test program, in the folder that programDirectory()
// returns.
std::string productPath() { return programDirectory() + "\\Orvane Connect.exe"; }

// Asks for the size first, then fills a buffer of that size. A file without version data, or a
// failed read, gives an empty vector, which callers test before querying it.
std::vector<char> versionBlock(const std::string& path) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(wide(path).c_str(), &ignored);
  std::vector<char> block(size);
  if (size == 0 || !GetFileVersionInfoW(wide(path).c_str(), 0, size, block.data())) block.clear();
  return block;
}

// Reads one string from the version data under the single block named in the query, so a string
// stored under any other block reads as empty. A missing or zero-length value also gives an empty
// string.
std::string versionText(std::vector<char>& block, const std::string& name) {
  wchar_t* value = nullptr;
  UINT length = 0;
  const std::wstring query = wide("\\StringFileInfo\\041604B0\\" + name);
  if (!VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) ||
      length == 0) {
    return "";
  }
  // The value points into `block`, so it is copied out here while the block is still alive.
  return narrow(std::wstring(value));
}

// Maps the file only as data, so none of its code runs. The resource text is copied before
// FreeLibrary because its bytes live in the mapped image. Any failure gives an empty string.
std::string manifestOf(const std::string& path) {
  HMODULE module = LoadLibraryExW(wide(path).c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) return "";
  std::string text;
  if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
    if (bytes != nullptr) text.assign(bytes, SizeofResource(module, found));
  }
  FreeLibrary(module);
  return text;
}

TEST(ProductResources, VersionIsTheProgramsOwn) {
  std::vector<char> block = versionBlock(productPath());
  ASSERT_FALSE(block.empty()) << productPath();
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(format("%d.%d.%d", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                   HIWORD(fixed->dwFileVersionLS)),
            kVersion);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);

  EXPECT_EQ(versionText(block, "ProductVersion"), kVersion);
  EXPECT_EQ(versionText(block, "FileVersion"), kVersion);
  EXPECT_EQ(versionText(block, "ProductName"), kDisplayName);
  EXPECT_EQ(versionText(block, "FileDescription"), kDisplayName);  // Task Manager's name
  EXPECT_EQ(versionText(block, "CompanyName"), "Orvane");
  EXPECT_EQ(versionText(block, "OriginalFilename"), lastPathElement(productPath()));
}

// These are plain text searches, so the attribute order and spacing in the manifest must match
// these strings exactly.
TEST(ProductResources, ManifestAsksForCommonControls6PerMonitorDpiAndNoElevation) {
  const std::string manifest = manifestOf(productPath());
  ASSERT_FALSE(manifest.empty());
  EXPECT_NE(manifest.find(R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")"),
            std::string::npos);
  EXPECT_NE(manifest.find(">PerMonitorV2"), std::string::npos);
  EXPECT_NE(manifest.find(R"(level="asInvoker")"), std::string::npos);
  // This test program carries the same manifest, so the dialogs it shows are the product's.
  EXPECT_EQ(manifestOf(executablePath().value_or("")), manifest);
}

TEST(ProductResources, CommonControls6AreTheOnesLoaded) {
  // Through the manifest, the name comctl32.dll leads to version 6 in the side-by-side store
  // (Wine's copy reports 5 from DllGetVersion, so the path tells).
  HMODULE comctl = LoadLibraryW(L"comctl32.dll");
  ASSERT_NE(comctl, nullptr);
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(comctl, path, MAX_PATH);
  // Lowered so that the searches below match however the letters of the path are cased.
  const std::string loaded = toLowerAscii(narrow(path));
  EXPECT_NE(loaded.find("\\winsxs\\"), std::string::npos) << loaded;
  EXPECT_NE(loaded.find("microsoft.windows.common-controls_6595b64144ccf1df_6.0."),
            std::string::npos)
      << loaded;
  FreeLibrary(comctl);
}

}  // namespace
}  // namespace orvane
