#pragma once
// Drives the native dialogs of a program under Wine as a person would: finds a dialog by
// its title, reads its title, texts, buttons, entry and list, types into it and presses
// its buttons with the keyboard and the mouse (real input through SendInput), or with
// BM_CLICK, and saves a picture of it.
//
// The dialogs may belong to another thread of the test program or to another process
// (the product started by a test). Under Wine the system's task dialogs are ordinary
// "#32770" windows with Static and Button children; on Windows they are not, and this
// driver is meant for Wine only.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

struct DialogButton {
  HWND hwnd = nullptr;
  int id = 0;
  std::string label;  // as shown: "&&" read as "&", access-key marks left out
  bool enabled = false;
  bool isDefault = false;
};

class DialogDriver {
 public:
  explicit DialogDriver(HWND dialog) : dialog_(dialog) {}

  HWND hwnd() const { return dialog_; }
  bool isOpen() const;
  std::string title() const;
  // The texts of the visible Static controls that hold text, top to bottom, as shown
  // ("&" marks an access key unless the control has SS_NOPREFIX).
  std::vector<std::string> texts() const;
  // Whether a visible Static shows an icon (the information or error sign).
  bool showsIcon() const;
  // The visible push buttons, left to right.
  std::vector<DialogButton> buttons() const;
  std::vector<std::string> buttonLabels() const;
  // The first visible child of a window class ("Edit", "ListBox"), or nullptr.
  HWND child(const std::string& windowClass) const;
  std::string editText() const;  // the entry's text
  bool editHidesInput() const;   // ES_PASSWORD
  std::vector<std::string> listRows() const;
  HWND focus() const;  // the control that has the keyboard focus in the dialog's thread
  // The DPI the dialog is laid out for.
  UINT dpi() const;
  // A description of every child (class, id, style, text, position), for failure messages.
  std::string describe() const;

  // Brings the dialog to the front, so that keys and clicks reach it.
  bool activate() const;
  // Keyboard: `text` as typed characters; keys by their virtual-key codes, pressed
  // together (for example {VK_MENU, VK_F4}) or one after the other.
  void type(const std::string& text) const;
  void pressKeys(const std::vector<WORD>& together) const;
  void pressKey(WORD key) const { pressKeys({key}); }
  // Mouse: a left click (or double click) at the centre of `window`, or of row `row` of the
  // list; moving the real pointer there first.
  void clickWithMouse(HWND window, bool doubleClick = false) const;
  void clickButtonWithMouse(const std::string& label) const;
  void clickListRowWithMouse(int row, bool doubleClick = false) const;
  // BM_CLICK to the button with `label`.
  void clickButtonByMessage(const std::string& label) const;
  // The title bar's close button, through the system menu command it sends.
  void closeFromTitleBar() const;

  // Waits (at most `milliseconds`) until the dialog is gone.
  bool waitUntilClosed(DWORD milliseconds = 10000) const;
  // Saves what the screen shows of the dialog as a PNG file.
  bool saveScreenshot(const std::string& pngPath) const;

  // The visible push button with `label`, if there is one.
  std::optional<DialogButton> button(const std::string& label) const;

 private:
  HWND dialog_;
};

// Waits (at most `milliseconds`) for a visible dialog window ("#32770") titled `title`,
// of the process `processId` (0: this process).
std::optional<DialogDriver> waitForDialog(const std::string& title, DWORD milliseconds = 10000,
                                          DWORD processId = 0);
// Every visible dialog window of the process (0: this process).
std::vector<HWND> openDialogs(DWORD processId = 0);
// Closes every dialog window of the process, so that a test that failed halfway leaves
// no dialog holding its caller.
void closeOpenDialogs(DWORD processId = 0);
// Checks `condition` until it holds or `milliseconds` have passed: the dialogs run on
// threads of their own and answer input a moment after it is sent.
bool waitUntil(const std::function<bool()>& condition, DWORD milliseconds = 10000);

}  // namespace orvane
