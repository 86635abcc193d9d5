#include "platform/tray.h"

#include <thread>
#include <utility>

#include "platform/seam.h"

namespace orvane {
namespace {
SeamSlot<TrayFacility> slot(platformTray);
}

TrayFacility& tray() { return slot.get(); }
void replaceTray(TrayFacility* replacement) { slot.replace(replacement); }

void TrayItem::setTitle(const std::string& title) const {
  if (!tray_) return;
  tray_->changeEntry(id_, [&](TrayMenuEntry& e) {
    e.title = title;
    e.visible = true;
  });
}

void TrayItem::disable() const {
  if (!tray_) return;
  tray_->changeEntry(id_, [](TrayMenuEntry& e) {
    e.enabled = false;
    e.visible = true;
  });
}

void TrayItem::enable() const {
  if (!tray_) return;
  tray_->changeEntry(id_, [](TrayMenuEntry& e) {
    e.enabled = true;
    e.visible = true;
  });
}

void TrayItem::hide() const {
  if (tray_) tray_->changeEntry(id_, [](TrayMenuEntry& e) { e.visible = false; });
}

void TrayItem::show() const {
  if (tray_) tray_->changeEntry(id_, [](TrayMenuEntry& e) { e.visible = true; });
}

void TrayFacility::run(std::function<void()> onReady, std::function<void()> onExit) {
  bool opened = false;
  {
    std::lock_guard lock(mu_);
    opened = openIcon(state_);
  }
  if (opened) {
    startReadyTask(std::move(onReady));
    runUntilQuit();
    std::lock_guard lock(mu_);
    closeIcon();
  }
  {
    // Also when the icon could not be made: the menu loop must not wait forever.
    std::lock_guard lock(mu_);
    quit_ = true;
    changed_.notify_all();
  }
  if (onExit) onExit();
}

void TrayFacility::quit() {
  std::lock_guard lock(mu_);
  if (quit_) return;
  quit_ = true;
  changed_.notify_all();
  wakeForQuit();
}

void TrayFacility::runUntilQuit() {
  std::unique_lock lock(mu_);
  changed_.wait(lock, [this] { return quit_; });
}

void TrayFacility::startReadyTask(std::function<void()> onReady) {
  // Not joined: running tasks end with the process.
  std::thread(std::move(onReady)).detach();
}

// The status pass sets everything every five seconds: only what differs reaches the
// shell, so that an idle tray costs nothing there.
void TrayFacility::setIcon(std::string_view ico) {
  std::lock_guard lock(mu_);
  if (state_.icon == ico) return;
  state_.icon = ico;
  iconChanged(state_);
}

void TrayFacility::setTooltip(const std::string& text) {
  std::lock_guard lock(mu_);
  if (state_.tooltip == text) return;
  state_.tooltip = text;
  tooltipChanged(state_);
}

TrayItem TrayFacility::append(TrayMenuEntry entry) {
  std::lock_guard lock(mu_);
  entry.id = static_cast<int>(state_.menu.size()) + 1;
  state_.menu.push_back(std::move(entry));
  entryChanged(state_, state_.menu.back().id);
  return TrayItem(this, state_.menu.back().id);
}

TrayItem TrayFacility::addItem(const std::string& title, const std::string& tooltip) {
  TrayMenuEntry entry;
  entry.title = title;
  entry.tooltip = tooltip;
  return append(std::move(entry));
}

void TrayFacility::addSeparator() {
  TrayMenuEntry entry;
  entry.separator = true;
  append(std::move(entry));
}

void TrayFacility::changeEntry(int id, const std::function<void(TrayMenuEntry&)>& change) {
  std::lock_guard lock(mu_);
  if (id < 1 || id > static_cast<int>(state_.menu.size())) return;
  TrayMenuEntry& entry = state_.menu[id - 1];
  if (entry.separator) return;
  const TrayMenuEntry before = entry;
  change(entry);
  if (entry != before) entryChanged(state_, id);
}

void TrayFacility::setLeftClickHandler(std::function<void()> handler) {
  std::lock_guard lock(mu_);
  leftClick_ = std::move(handler);
}

void TrayFacility::setRightClickHandler(std::function<void()> handler) {
  std::lock_guard lock(mu_);
  rightClick_ = std::move(handler);
}

void TrayFacility::setCloseRequestHandler(std::function<void()> handler) {
  std::lock_guard lock(mu_);
  closeRequest_ = std::move(handler);
}

void TrayFacility::notify(const std::string& title, const std::string& text) {
  std::lock_guard lock(mu_);
  if (quit_) return;
  notificationShown(state_, {title, text});
}

TrayItem TrayFacility::waitForClick() {
  std::unique_lock lock(mu_);
  ++clickWaiters_;
  changed_.notify_all();
  changed_.wait(lock, [this] { return pendingClick_ != 0 || quit_; });
  --clickWaiters_;
  if (pendingClick_ == 0) return {};
  return TrayItem(this, std::exchange(pendingClick_, 0));
}

bool TrayFacility::itemClicked(int id) {
  std::lock_guard lock(mu_);
  if (id < 1 || id > static_cast<int>(state_.menu.size())) return false;
  const TrayMenuEntry& entry = state_.menu[id - 1];
  if (entry.separator || !entry.enabled || !entry.visible) return false;
  // A waiter already handed a click is about to be busy with it: this one is dropped too.
  if (quit_ || clickWaiters_ == 0 || pendingClick_ != 0) return false;
  pendingClick_ = id;
  changed_.notify_all();
  return true;
}

bool TrayFacility::iconClicked(TrayButton button) {
  std::function<void()> handler;
  {
    std::lock_guard lock(mu_);
    handler = button == TrayButton::kLeft ? leftClick_ : rightClick_;
  }
  if (!handler) return false;
  handler();
  return true;
}

void TrayFacility::closeRequested() {
  std::function<void()> handler;
  {
    std::lock_guard lock(mu_);
    handler = closeRequest_;
  }
  if (handler) {
    handler();
  } else {
    quit();
  }
}

TrayState TrayFacility::state() const {
  std::lock_guard lock(mu_);
  return state_;
}

TrayMenuEntry TrayFacility::entry(TrayItem item) const {
  std::lock_guard lock(mu_);
  if (item.tray_ != this || item.id_ < 1 || item.id_ > static_cast<int>(state_.menu.size())) {
    return {};
  }
  return state_.menu[item.id_ - 1];
}

bool TrayFacility::quitRequested() const {
  std::lock_guard lock(mu_);
  return quit_;
}

bool TrayFacility::waitUntilClickAwaited(std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  return changed_.wait_for(lock, limit, [this] { return clickWaiters_ > 0 && pendingClick_ == 0; });
}

void TrayFacility::withState(const std::function<void(const TrayState&)>& fn) const {
  std::lock_guard lock(mu_);
  fn(state_);
}

}  // namespace orvane
