#pragma once
// The window operations of the dialog window on Windows, over user32 functions looked up
// by name when called (user32.dll is loaded on first use). A host component derives from
// Win32HostWindow and supplies the browser part.
#include <windows.h>

#include <functional>

#include "ui/host_window.h"

namespace orvane {

class Win32HostWindow : public HostWindow {
 public:
  void* nativeHandle() override { return hwnd_; }

  unsigned dpi() override;
  std::uint32_t style() override;
  void setStyle(std::uint32_t style) override;
  void setWindowPos(uiZOrder order, int x, int y, int width, int height,
                    std::uint32_t flags) override;
  void show(bool visible) override;
  void setForeground() override;
  void setTitle(const std::u16string& title) override;
  uiRect workArea() override;
  uiRect windowRect() override;
  uiRect clientRect() override;
  void setIconFromFile(const std::string& path) override;
  void* foregroundWindow() override;
  // Subclasses the window (SetWindowLongPtrW, GWLP_WNDPROC): WM_CLOSE runs `onClose` and
  // returns 0; every other message goes to the previous procedure.
  void interceptClose(std::function<void()> onClose) override;

 protected:
  HWND hwnd_ = nullptr;
};

}  // namespace orvane
