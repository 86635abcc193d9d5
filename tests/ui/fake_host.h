#pragma once
// A host window component for the dialog host's unit tests: runs dispatched functions on
// the UI thread like the real ones and records every operation as a line of text.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ui/host_window.h"

namespace orvane {

class FakeHost final : public HostWindow {
 public:
  bool createSucceeds = true;
  std::string failingBinding;   // bind() of this name fails
  size_t pageLimit = SIZE_MAX;  // pageFits() refuses longer documents
  unsigned fakeDPI = 96;
  uiRect fakeWorkArea{0, 0, 1920, 1040};
  int frameW = 16, frameH = 39;

  bool create(const HostCreateOptions& options) override;
  void* nativeHandle() override { return this; }
  void setHtml(const std::string& document) override { record("html " + document); }
  bool pageFits(const std::string& document) override { return document.size() <= pageLimit; }
  void evalScript(const std::string& script) override { record("eval " + script); }
  bool bind(const std::string& name,
            std::function<void(const std::string& argsJSON)> onCall) override;
  void dispatch(std::function<void()> fn) override;
  void runLoop() override;
  Result<std::string> runtimeVersion() override { return {"1.0", {}}; }

  unsigned dpi() override { return fakeDPI; }
  std::uint32_t style() override;
  void setStyle(std::uint32_t style) override;
  void setWindowPos(uiZOrder order, int x, int y, int width, int height,
                    std::uint32_t flags) override;
  void show(bool visible) override { record(visible ? "show" : "hide"); }
  void setForeground() override { record("foreground"); }
  void focusPage() override { record("focus page"); }
  void setTitle(const std::u16string& title) override;
  uiRect workArea() override { return fakeWorkArea; }
  uiRect windowRect() override;
  uiRect clientRect() override;
  void setIconFromFile(const std::string& path) override { record("icon " + path); }
  void* foregroundWindow() override { return this; }
  void interceptClose(std::function<void()> onClose) override { onClose_ = std::move(onClose); }
  void onPageFailure(std::function<void(const std::string&)> onFailure) override {
    onFailure_ = std::move(onFailure);
  }

  // --- test side ---
  // A page calling window[name](...) with these JSON arguments.
  void callBinding(const std::string& name, const std::string& argsJSON);
  void pressCloseButton();
  // The document shown now fails (to load, or in a script), reported on the UI thread.
  void failPage(const std::string& what);
  // Returns once everything dispatched so far has run on the UI thread.
  void drain();
  // Ends the loop after what is queued.
  void stop();
  std::vector<std::string> log();
  void clearLog();
  int createCalls();
  std::vector<std::string> bindingNames();

 private:
  void record(const std::string& line);

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::string> log_;
  int createCalls_ = 0;
  std::vector<std::string> bindingOrder_;
  std::map<std::string, std::function<void(const std::string&)>> bindings_;  // UI thread
  std::function<void()> onClose_;                                            // UI thread
  std::function<void(const std::string&)> onFailure_;                        // UI thread
  std::uint32_t style_ = 0x12CF0000;
  uiRect window_{};
};

}  // namespace orvane
