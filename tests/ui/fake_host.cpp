/*
 * Implements the fake host window: each operation is appended to a text log under mu_, and
 * dispatched functions wait in a queue that runLoop runs on whichever thread calls it, which plays
 * the UI thread. The test-side calls callBinding, pressCloseButton and failPage all go through
 * dispatch, so bindings and the close and failure callbacks run on that loop thread. drain waits
 * until earlier work has run, and stop ends the loop once the queue is empty. window_ tracks the
 * geometry that setWindowPos changes and that windowRect and clientRect report.
 */
#include "tests/ui/fake_host.h"

#include "base/format.h"
#include "base/text.h"
#include "ui/ui.h"

namespace orvane {

bool FakeHost::create(const HostCreateOptions& options) {
  std::lock_guard lock(mu_);
  ++createCalls_;
  log_.push_back(format("create %s %dx%d", options.title, options.width, options.height));
  // Puts the window at 760,300 with the asked size, e.g. 400x440 gives right 1160 and bottom 740;
  // the call is counted and logged even when createSucceeds is false.
  window_ = {760, 300, 760 + options.width, 300 + options.height};
  return createSucceeds;
}

bool FakeHost::bind(const std::string& name,
                    std::function<void(const std::string& argsJSON)> onCall) {
  // A refused name is neither stored nor added to bindingOrder_.
  if (name == failingBinding) return false;
  bindings_[name] = std::move(onCall);
  std::lock_guard lock(mu_);
  bindingOrder_.push_back(name);
  return true;
}

void FakeHost::dispatch(std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(fn));
  }
  cv_.notify_all();
}

void FakeHost::runLoop() {
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [this] { return !queue_.empty() || stopping_; });
      // Returns only when the queue is empty, so functions queued before stop still run.
      if (queue_.empty()) return;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs outside the lock, so the function may dispatch or record without blocking on mu_.
    fn();
  }
}

std::uint32_t FakeHost::style() {
  std::lock_guard lock(mu_);
  return style_;
}

void FakeHost::setStyle(std::uint32_t style) {
  std::lock_guard lock(mu_);
  style_ = style;
  log_.push_back(format("style %d", style));
}

void FakeHost::setWindowPos(uiZOrder order, int x, int y, int width, int height,
                            std::uint32_t flags) {
  std::lock_guard lock(mu_);
  const char* z = order == uiZOrder::kTopmost      ? "top"
                  : order == uiZOrder::kNotTopmost ? "notop"
                                                   : "keep";
  log_.push_back(format("pos %s %d,%d %dx%d flags=%d", z, x, y, width, height, flags));
  // As with SetWindowPos, bit 0x2 keeps the position and bit 0x1 keeps the size; a move alone
  // keeps the current width and height.
  if (!(flags & 0x2))
    window_ = {x, y, x + (window_.right - window_.left), y + (window_.bottom - window_.top)};
  if (!(flags & 0x1)) {
    window_.right = window_.left + width;
    window_.bottom = window_.top + height;
  }
}

void FakeHost::setTitle(const std::u16string& title) { record("title " + utf16ToUtf8(title)); }

uiRect FakeHost::windowRect() {
  std::lock_guard lock(mu_);
  return window_;
}

uiRect FakeHost::clientRect() {
  std::lock_guard lock(mu_);
  // With the caption style bits set, frameW by frameH comes off the client area: a 416x519 window
  // gives 400x480.
  bool framed = (style_ & 0x00C00000) != 0;
  return {0, 0, window_.right - window_.left - (framed ? frameW : 0),
          window_.bottom - window_.top - (framed ? frameH : 0)};
}

void FakeHost::callBinding(const std::string& name, const std::string& argsJSON) {
  dispatch([this, name, argsJSON] {
    // The name is looked up when the call runs on the loop thread, so an unbound name is ignored.
    auto found = bindings_.find(name);
    if (found != bindings_.end()) found->second(argsJSON);
  });
}

void FakeHost::pressCloseButton() {
  dispatch([this] {
    if (onClose_) onClose_();
  });
}

void FakeHost::failPage(const std::string& what) {
  dispatch([this, what] {
    if (onFailure_) onFailure_(what);
  });
}

void FakeHost::drain() {
  uiSignal done;
  // The queue runs in order, so done is set only after everything dispatched earlier has run.
  dispatch([&done] { done.set(); });
  done.wait();
}

void FakeHost::stop() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
}

std::vector<std::string> FakeHost::log() {
  std::lock_guard lock(mu_);
  return log_;
}

void FakeHost::clearLog() {
  std::lock_guard lock(mu_);
  log_.clear();
}

int FakeHost::createCalls() {
  std::lock_guard lock(mu_);
  return createCalls_;
}

std::vector<std::string> FakeHost::bindingNames() {
  std::lock_guard lock(mu_);
  return bindingOrder_;
}

void FakeHost::record(const std::string& line) {
  std::lock_guard lock(mu_);
  log_.push_back(line);
}

}  // namespace orvane
