#pragma once
// The page tests' browser: one headless Chromium behind the real dialog host for the
// whole test program, as the one WebView2 window is for the whole application.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>

#include "ui/posix/chromium_host.h"
#include "ui/ui.h"

namespace orvane {

// The program's browser, at 120 DPI so that every page also checks the scaling.
ChromiumHost& browser();
inline constexpr unsigned kBrowserDPI = 120;

// Opens the dialog and waits until its page satisfies `loaded` (a script condition) and
// the window shows.
uiHandle showPage(uiOpts o, const std::string& loaded);

// Waits until a page satisfying `loaded` shows, has run its load event and the window's
// height has followed its content.
void waitForPage(const std::string& loaded);

// The value of a script expression in the open page (a failed test on an error).
nlohmann::json inPage(const std::string& expression);
// The text of the element with this id.
std::string textOf(const std::string& id);

// Saves the page as <name>@100.png and <name>@150.png in $ORVANE_SCREENSHOTS, when that is
// set, so a person can look at what the test saw at 100 % and 150 % display scale; the
// test run also writes index.html there, a contact sheet of every screenshot.
void keepScreenshot(const std::string& name);

// Saves the page as <name>@contraste.png, at 100 % with Windows' contrast themes on (as
// WebView2 reports them to the page), for the contact sheet.
void keepForcedColorsScreenshot(const std::string& name);

// The page fits its window: nothing sticks out sideways, and the height followed the
// content (unless the content is taller than the work area allows).
void expectFitsItsWindow();

// The dialog window shows the page of a screen's window record.
void expectWindow(const std::u16string& title, int cssWidth, int cssHeight);

// Closes whatever dialog is open and waits until the window is hidden.
void closeOpenDialog();
// Returns once everything the UI thread had queued has run (a closed dialog's page is
// then hidden and blank).
void drainUIThread();

// A blocking screen run on a task of its own, as the program's flows call them; the test
// meanwhile uses the page. If the test ends early, the open dialog is closed first.
template <class T>
class Screen {
 public:
  explicit Screen(std::function<T()> run)
      : future_(std::async(std::launch::async, std::move(run))) {}
  ~Screen() {
    if (!future_.valid()) return;
    if (future_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) closeOpenDialog();
    future_.wait();
  }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // What the screen returned, once its window has closed (at most 15 seconds).
  T result() {
    if (future_.wait_for(std::chrono::seconds(15)) != std::future_status::ready) {
      ADD_FAILURE() << "the screen did not return";
      closeOpenDialog();
    }
    drainUIThread();
    return future_.get();
  }
  bool returned() { return future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

 private:
  std::future<T> future_;
};

// Hostile texts that every slot must show literally.
inline const std::string kHostile = "a < b & \"c\" 'd' \\ </script><b>negrito</b>\nsegunda linha";
// 2,000 characters without a blank, the hardest case for wrapping.
inline const std::string kLongName =
    std::string(1000, 'W') + std::string(500, 'i') + "ção" + std::string(497, 'M');

}  // namespace orvane
