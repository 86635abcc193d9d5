/*
 * Finds and works standard dialog boxes (class #32770) of a process from a test: it polls for one
 * by title, reads its static texts, push buttons, edit box and list rows, and acts on it with
 * synthetic keyboard and mouse input or with posted messages. A DialogDriver keeps only the
 * dialog's handle, and every query walks the dialog's descendants again, so each result shows the
 * window as it is at that call. Texts and buttons come sorted by screen position. Input methods
 * first bring the dialog to the foreground, since SendInput goes to whatever window has the focus.
 */
#include "tests/win/dialog_driver.h"

#include <algorithm>
#include <cstdio>

#include "base/format.h"
#include "platform/win/handle.h"
#include "platform/win/native_library.h"
#include "tests/win/screenshot.h"

namespace orvane {
namespace {

// Names longer than 63 characters are cut off, which is enough for the short class names compared
// here.
std::string windowClass(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return narrow(name);
}

std::string windowText(HWND window) {
  // One extra unit for the terminating null that GetWindowTextW writes; the resize keeps only what
  // was actually copied, which is less if the text shrank meanwhile.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return narrow(text);
}

LONG styleOf(HWND window) { return GetWindowLongW(window, GWL_STYLE); }

DWORD ownerProcess(HWND window) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  return process;
}

// Every child and grandchild of `parent`.
std::vector<HWND> descendants(HWND parent) {
  std::vector<HWND> found;
  // EnumChildWindows also visits nested children, so the list is flat, in the system's order,
  // which callers re-sort when order matters.
  EnumChildWindows(
      parent,
      [](HWND child, LPARAM list) {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

RECT screenRect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

// Top to bottom, then left to right.
void sortByPosition(std::vector<HWND>& windows) {
  // Stable, so windows at the same top-left keep their enumeration order; a button at top 200
  // comes after a label at top 50 wherever they sit horizontally.
  std::stable_sort(windows.begin(), windows.end(), [](HWND a, HWND b) {
    RECT ra = screenRect(a), rb = screenRect(b);
    return ra.top != rb.top ? ra.top < rb.top : ra.left < rb.left;
  });
}

bool isTextStatic(HWND window) {
  const LONG type = styleOf(window) & SS_TYPEMASK;
  // Image, icon and etched-frame statics, hidden ones and empty ones are left out, so only visible
  // text labels remain.
  return windowClass(window) == "Static" && IsWindowVisible(window) && type != SS_ICON &&
         type != SS_BITMAP && type != SS_ENHMETAFILE && type != SS_ETCHEDFRAME &&
         type != SS_ETCHEDHORZ && type != SS_ETCHEDVERT && !windowText(window).empty();
}

// A label as the button shows it: "&&" is a literal "&", a single "&" marks the access key.
std::string shownLabel(const std::string& raw) {
  std::string label;
  for (size_t i = 0; i < raw.size(); ++i) {
    // "&&Sim" gives "&Sim" (the first "&" is skipped and the second kept), "&Não" gives "Não", and
    // a lone "&" at the end is dropped.
    if (raw[i] == '&' && i + 1 < raw.size())
      ++i;
    else if (raw[i] == '&')
      continue;
    label += raw[i];
  }
  return label;
}

void sendInputs(std::vector<INPUT> inputs) {
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

INPUT keyInput(WORD key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

INPUT mouseInput(DWORD flags, LONG x = 0, LONG y = 0) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = x;
  input.mi.dy = y;
  input.mi.dwFlags = flags;
  return input;
}

// Moves the pointer to a point of the primary screen and clicks there.
void clickAt(POINT point, bool doubleClick) {
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  // Absolute mouse coordinates span 0 to 65535 over the primary screen, so pixel 0 maps to 0 and
  // pixel width-1 to 65535.
  const LONG x = MulDiv(point.x, 65535, width - 1), y = MulDiv(point.y, 65535, height - 1);
  std::vector<INPUT> inputs{mouseInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, x, y)};
  // Both clicks go in one SendInput batch, so they arrive close enough together to count as a
  // double click.
  for (int i = 0; i < (doubleClick ? 2 : 1); ++i) {
    inputs.push_back(mouseInput(MOUSEEVENTF_LEFTDOWN));
    inputs.push_back(mouseInput(MOUSEEVENTF_LEFTUP));
  }
  sendInputs(inputs);
}

POINT centreOf(RECT rect) { return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }

}  // namespace

bool waitUntil(const std::function<bool()>& condition, DWORD milliseconds) {
  // GetTickCount64 does not wrap; the condition is tried at least once even with a zero wait.
  const ULONGLONG deadline = GetTickCount64() + milliseconds;
  for (;;) {
    if (condition()) return true;
    if (GetTickCount64() >= deadline) return false;
    Sleep(10);
  }
}

std::vector<HWND> openDialogs(DWORD processId) {
  struct Search {
    DWORD process;
    std::vector<HWND> found;
  } search{processId != 0 ? processId : GetCurrentProcessId(), {}};
  EnumWindows(
      [](HWND window, LPARAM param) {
        auto* s = reinterpret_cast<Search*>(param);
        // Only visible top-level windows of the dialog class owned by that process are kept.
        if (IsWindowVisible(window) && windowClass(window) == "#32770" &&
            ownerProcess(window) == s->process) {
          s->found.push_back(window);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::optional<DialogDriver> waitForDialog(const std::string& title, DWORD milliseconds,
                                          DWORD processId) {
  HWND found = nullptr;
  waitUntil(
      [&] {
        for (HWND dialog : openDialogs(processId)) {
          // When several dialogs share the title, the last one enumerated is taken.
          if (windowText(dialog) == title) found = dialog;
        }
        return found != nullptr;
      },
      milliseconds);
  if (found == nullptr) return std::nullopt;
  return DialogDriver(found);
}

void closeOpenDialogs(DWORD processId) {
  // Posted, so this returns without waiting for any dialog to close.
  for (HWND dialog : openDialogs(processId)) PostMessageW(dialog, WM_CLOSE, 0, 0);
}

// IsWindow comes first because the handle may already belong to a destroyed window.
bool DialogDriver::isOpen() const { return IsWindow(dialog_) && IsWindowVisible(dialog_); }

std::string DialogDriver::title() const { return windowText(dialog_); }

std::vector<std::string> DialogDriver::texts() const {
  std::vector<HWND> statics;
  for (HWND child : descendants(dialog_)) {
    if (isTextStatic(child)) statics.push_back(child);
  }
  sortByPosition(statics);
  std::vector<std::string> out;
  for (HWND s : statics) {
    // Without SS_NOPREFIX the control shows "&" as an underline under the next letter.
    const bool literal = (styleOf(s) & SS_NOPREFIX) != 0;
    out.push_back(literal ? windowText(s) : shownLabel(windowText(s)));
  }
  return out;
}

bool DialogDriver::showsIcon() const {
  for (HWND child : descendants(dialog_)) {
    if (windowClass(child) == "Static" && IsWindowVisible(child) &&
        (styleOf(child) & SS_TYPEMASK) == SS_ICON && SendMessageW(child, STM_GETICON, 0, 0) != 0) {
      return true;
    }
  }
  return false;
}

std::vector<DialogButton> DialogDriver::buttons() const {
  std::vector<HWND> pushButtons;
  for (HWND child : descendants(dialog_)) {
    // Check boxes, radio buttons and group boxes share the Button class; the type mask keeps only
    // push buttons.
    const LONG type = styleOf(child) & BS_TYPEMASK;
    if (windowClass(child) == "Button" && IsWindowVisible(child) &&
        (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON)) {
      pushButtons.push_back(child);
    }
  }
  sortByPosition(pushButtons);
  std::vector<DialogButton> out;
  for (HWND b : pushButtons) {
    out.push_back({b, GetDlgCtrlID(b), shownLabel(windowText(b)), IsWindowEnabled(b) != FALSE,
                   (styleOf(b) & BS_TYPEMASK) == BS_DEFPUSHBUTTON});
  }
  return out;
}

std::vector<std::string> DialogDriver::buttonLabels() const {
  std::vector<std::string> labels;
  for (const DialogButton& b : buttons()) labels.push_back(b.label);
  return labels;
}

std::optional<DialogButton> DialogDriver::button(const std::string& label) const {
  for (const DialogButton& b : buttons()) {
    // Labels are compared with the access-key markers removed, so "&Sim" is found as "Sim"; the
    // first match in screen order wins.
    if (b.label == label) return b;
  }
  return std::nullopt;
}

HWND DialogDriver::child(const std::string& className) const {
  for (HWND c : descendants(dialog_)) {
    // The first visible child of that class in enumeration order, or null when there is none.
    if (IsWindowVisible(c) && windowClass(c) == className) return c;
  }
  return nullptr;
}

std::string DialogDriver::editText() const {
  HWND edit = child("Edit");
  if (edit == nullptr) return "";
  // WM_GETTEXT, which under Wine also reads a password entry of another thread or process.
  std::wstring text(static_cast<size_t>(SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
  text.resize(static_cast<size_t>(
      SendMessageW(edit, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
  return narrow(text);
}

bool DialogDriver::editHidesInput() const {
  HWND edit = child("Edit");
  // Both the password style and a non-zero mask character are required for the input to count as
  // hidden.
  return edit != nullptr && (styleOf(edit) & ES_PASSWORD) != 0 &&
         SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0) != 0;
}

std::vector<std::string> DialogDriver::listRows() const {
  std::vector<std::string> rows;
  HWND list = child("ListBox");
  if (list == nullptr) return rows;
  // On LB_ERR (-1) the loop does not run and no rows come back.
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    std::wstring row(static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
    row.resize(static_cast<size_t>(
        SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(row.data()))));
    rows.push_back(narrow(row));
  }
  return rows;
}

HWND DialogDriver::focus() const {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  // Focus belongs to the dialog's GUI thread, which this reads even when that thread is in another
  // process; hwndFocus stays null if the call fails.
  GetGUIThreadInfo(GetWindowThreadProcessId(dialog_, nullptr), &info);
  return info.hwndFocus;
}

UINT DialogDriver::dpi() const {
  // Looked up at run time so the driver still loads where user32 has no such export; 96 is the
  // standard DPI used then.
  auto* forWindow = lookupFunction<decltype(GetDpiForWindow)>(L"user32.dll", "GetDpiForWindow");
  return forWindow != nullptr ? forWindow(dialog_) : 96;
}

std::string DialogDriver::describe() const {
  std::string out = format("dialog \"%s\"\n", title());
  for (HWND c : descendants(dialog_)) {
    RECT r = screenRect(c);
    char style[16];
    // The whole style word as eight hex digits, for matching against the Windows style constants.
    snprintf(style, sizeof style, "%08lx", static_cast<unsigned long>(styleOf(c)));
    out += format("  %s id=%d style=%s visible=%d text=\"%s\" at %d,%d size %dx%d\n",
                  windowClass(c), GetDlgCtrlID(c), style, IsWindowVisible(c) ? 1 : 0, windowText(c),
                  r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
  return out;
}

bool DialogDriver::activate() const {
  SetForegroundWindow(dialog_);
  // SetForegroundWindow may be refused, so this polls for up to five seconds and reports whether
  // the dialog really came to the front.
  return waitUntil([&] { return GetForegroundWindow() == dialog_; }, 5000);
}

void DialogDriver::type(const std::string& text) const {
  activate();
  std::vector<INPUT> inputs;
  for (wchar_t unit : wide(text)) {
    for (bool up : {false, true}) {
      INPUT input{};
      input.type = INPUT_KEYBOARD;
      // With KEYEVENTF_UNICODE each UTF-16 unit travels as the scan code, so characters absent
      // from the keyboard layout still arrive; a surrogate pair goes as two units.
      input.ki.wScan = unit;
      input.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
      inputs.push_back(input);
    }
  }
  sendInputs(inputs);
}

void DialogDriver::pressKeys(const std::vector<WORD>& together) const {
  activate();
  std::vector<INPUT> inputs;
  for (WORD key : together) inputs.push_back(keyInput(key, false));
  // Keys are pressed in order and released in reverse: {VK_CONTROL, 'A'} sends Ctrl down, A down,
  // A up, Ctrl up.
  for (auto key = together.rbegin(); key != together.rend(); ++key) {
    inputs.push_back(keyInput(*key, true));
  }
  sendInputs(inputs);
}

void DialogDriver::clickWithMouse(HWND window, bool doubleClick) const {
  activate();
  clickAt(centreOf(screenRect(window)), doubleClick);
}

void DialogDriver::clickButtonWithMouse(const std::string& label) const {
  // Nothing happens when no button shows that label.
  if (std::optional<DialogButton> b = button(label)) clickWithMouse(b->hwnd);
}

void DialogDriver::clickListRowWithMouse(int row, bool doubleClick) const {
  HWND list = child("ListBox");
  if (list == nullptr) return;
  RECT item{};
  if (SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(row),
                   reinterpret_cast<LPARAM>(&item)) == LB_ERR) {
    return;
  }
  // A RECT is two POINTs, so this turns the row from list client coordinates into screen
  // coordinates.
  MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&item), 2);
  // A little right of the row's start: the centre of a very wide row lies outside the list.
  POINT point{item.left + 20, (item.top + item.bottom) / 2};
  activate();
  clickAt(point, doubleClick);
}

void DialogDriver::clickButtonByMessage(const std::string& label) const {
  // BM_CLICK presses the button without the mouse or foreground, and posting it returns at once
  // even if the click opens a modal loop.
  if (std::optional<DialogButton> b = button(label)) PostMessageW(b->hwnd, BM_CLICK, 0, 0);
}

// The same command the title bar's close box sends, so the dialog handles it as a user's close.
void DialogDriver::closeFromTitleBar() const { PostMessageW(dialog_, WM_SYSCOMMAND, SC_CLOSE, 0); }

bool DialogDriver::waitUntilClosed(DWORD milliseconds) const {
  return waitUntil([&] { return !isOpen(); }, milliseconds);
}

bool DialogDriver::saveScreenshot(const std::string& pngPath) const {
  // Repainted first so the capture shows the dialog's current contents.
  RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  return saveScreenArea(screenRect(dialog_), pngPath);
}

}  // namespace orvane
