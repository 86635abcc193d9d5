#pragma once
// The notification-area icon and its menu. The facility keeps the state (icon, tooltip,
// menu entries, click handlers) and the rules every platform shares, written once here; a
// platform only shows that state (Windows: the shell's icon and a popup menu) and reports
// the user's clicks. The native build keeps the state in memory, headless.
//
// The rules:
// - Setting an item's title, disabling or enabling it also makes a hidden item visible
//   again; a hidden item shown again returns to its place in the order items were added.
// - A click on a menu item reaches `waitForClick` only if someone waits there at that
//   moment; a click that arrives while nobody waits is dropped, not queued.
// - Without a handler, a left or right click on the icon opens the native menu.
// - A request from outside to close the program (Windows: WM_CLOSE) runs the close
//   handler; without one it quits.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

class TrayFacility;

// A menu item as the program holds it. A default (empty) item does nothing, and is what
// `waitForClick` returns once the tray has quit.
class TrayItem {
 public:
  TrayItem() = default;
  void setTitle(const std::string& title) const;  // also shows a hidden item
  void disable() const;                           // greyed, not clickable; also shows it
  void enable() const;                            // also shows a hidden item
  void hide() const;
  void show() const;

  int id() const { return id_; }
  explicit operator bool() const { return tray_ != nullptr; }
  friend bool operator==(const TrayItem&, const TrayItem&) = default;

 private:
  friend class TrayFacility;
  TrayItem(TrayFacility* tray, int id) : tray_(tray), id_(id) {}
  TrayFacility* tray_ = nullptr;
  int id_ = 0;
};

// One line of the menu. Ids count from 1 in the order lines were added (separators too)
// and are the native menu's command ids.
struct TrayMenuEntry {
  int id = 0;
  bool separator = false;
  std::string title;
  std::string tooltip;  // part of the item; the native menu does not show it
  bool enabled = true;
  bool visible = true;

  bool operator==(const TrayMenuEntry&) const = default;
};

struct TrayState {
  std::string icon;  // a whole ICO file; empty until set
  std::string tooltip;
  std::vector<TrayMenuEntry> menu;
};

enum class TrayButton { kLeft, kRight };

// A notification shown beside the icon (Windows: the shell's balloon).
struct TrayNotification {
  std::string title;
  std::string text;

  bool operator==(const TrayNotification&) const = default;
};

class TrayFacility {
 public:
  virtual ~TrayFacility() = default;

  // Takes the calling thread (the process's main thread): creates the icon and an empty
  // menu, calls `onReady` on a task of its own, runs until `quit`, then removes the icon,
  // calls `onExit` once and returns.
  void run(std::function<void()> onReady, std::function<void()> onExit);
  // Ends `run`. Any thread; only the first call counts.
  void quit();

  void setIcon(std::string_view ico);  // the shell gets the image of the size it needs
  void setTooltip(const std::string& text);
  TrayItem addItem(const std::string& title, const std::string& tooltip);  // appended
  void addSeparator();                                                     // appended
  // Handlers run on the tray's own thread: they should only start a task.
  void setLeftClickHandler(std::function<void()> handler);
  void setRightClickHandler(std::function<void()> handler);
  // Runs on the tray's own thread when something outside asks the program to close: it
  // should only start a task.
  void setCloseRequestHandler(std::function<void()> handler);
  // Shows a notification beside the icon, with the program's icon; failures are ignored.
  void notify(const std::string& title, const std::string& text);

  // Blocks until a menu item is clicked and returns it; an empty item once quit was asked.
  TrayItem waitForClick();

  // What the facility holds now.
  TrayState state() const;
  TrayMenuEntry entry(TrayItem item) const;  // id 0 when unknown
  bool quitRequested() const;
  // For tests: waits up to `limit` until someone waits in `waitForClick`.
  bool waitUntilClickAwaited(std::chrono::milliseconds limit);

 protected:
  // --- what a platform adds ---
  // Each of these hooks runs under the facility's lock, so operations reach the platform
  // one at a time and in order; a hook must not call the facility's operations.
  virtual bool openIcon(const TrayState&) { return true; }  // on run's thread
  virtual void closeIcon() {}                               // on run's thread
  virtual void wakeForQuit() {}                             // any thread, once
  virtual void iconChanged(const TrayState&) {}
  virtual void tooltipChanged(const TrayState&) {}
  virtual void entryChanged(const TrayState&, int /*id*/) {}
  virtual void notificationShown(const TrayState&, const TrayNotification&) {}
  // Not under the lock: pumps the platform's events until quit was asked. The default
  // just waits.
  virtual void runUntilQuit();
  // Starts the ready callback on a task of its own (default: a detached thread).
  virtual void startReadyTask(std::function<void()> onReady);

  // --- what a platform reports ---
  // Runs the button's handler and returns true; false when none is set (the platform
  // then opens its menu).
  bool iconClicked(TrayButton button);
  // Something outside asked the program to close: the close handler, or quit without one.
  void closeRequested();
  // Hands the item to the one waiting in `waitForClick`. False, and dropped, when nobody
  // waits or the entry cannot be clicked (unknown, separator, disabled or hidden).
  bool itemClicked(int id);
  // Runs `fn` with the state under the facility's lock (for platform events such as the
  // shell asking for the icon again).
  void withState(const std::function<void(const TrayState&)>& fn) const;
  TrayItem itemWithId(int id) { return TrayItem(this, id); }

 private:
  friend class TrayItem;
  void changeEntry(int id, const std::function<void(TrayMenuEntry&)>& change);
  TrayItem append(TrayMenuEntry entry);

  mutable std::mutex mu_;
  std::condition_variable changed_;  // quit asked, a click handed over, a waiter came
  TrayState state_;
  std::function<void()> leftClick_;
  std::function<void()> rightClick_;
  std::function<void()> closeRequest_;
  bool quit_ = false;
  int clickWaiters_ = 0;
  int pendingClick_ = 0;  // an item handed over, not yet taken by its waiter
};

TrayFacility& tray();
void replaceTray(TrayFacility* replacement);  // tests; nullptr restores
TrayFacility& platformTray();                 // defined per platform

}  // namespace orvane
