/*
 * Keeps the process's one HostWindow in a seam slot built from platformHostWindow, which
 * hostWindow() reads and replaceHostWindow() swaps, and derives the browser's user-data folder
 * from the roaming folder and the executable's file name.
 */
#include "ui/host_window.h"

#include "platform/seam.h"

namespace orvane {
namespace {
SeamSlot<HostWindow> slot(platformHostWindow);
}

std::string browserUserDataFolder(std::string_view roamingAppData,
                                  std::string_view executablePath) {
  size_t slash = executablePath.find_last_of("\\/");
  std::string_view name =
      slash == std::string_view::npos ? executablePath : executablePath.substr(slash + 1);
  if (roamingAppData.empty() || name.empty()) return {};
  std::string folder(roamingAppData);
  // A separator is added only when the roaming folder lacks one: "C:\R" and "app.exe" give
  // "C:\R\app.exe".
  if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder.append(name);
}

HostWindow& hostWindow() { return slot.get(); }
void replaceHostWindow(HostWindow* replacement) { slot.replace(replacement); }

}  // namespace orvane
