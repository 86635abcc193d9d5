// The native dialogs on Windows. Messages and questions are the system's task dialogs
// (TaskDialogIndirect, common controls 6 through the application manifest), which take
// our own button labels. Windows has no entry or list dialog of its own: those are built
// from an in-memory dialog template and laid out in pixels for the window's DPI, with the
// system's message font.
#include <windows.h>
// windows.h first: commctrl.h needs its types.
#include <commctrl.h>
#include <objbase.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/win/handle.h"
#include "platform/win/native_library.h"

namespace orvane {
namespace {

// --- messages and questions ---------------------------------------------------------------

// Widens a Static control by the room its "&" signs take once drawn as written.
void widenForAmpersands(HWND label, const std::wstring& text, int ampersands) {
  RECT rect{};
  GetWindowRect(label, &rect);
  HDC dc = GetDC(label);
  HGDIOBJ oldFont =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
  SIZE ampersand{};
  GetTextExtentPoint32W(dc, L"&", 1, &ampersand);
  const int width = rect.right - rect.left + ampersands * ampersand.cx;
  RECT needed{0, 0, width, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
            DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  SelectObject(dc, oldFont);
  ReleaseDC(label, dc);
  SetWindowPos(label, nullptr, 0, 0, width, std::max(rect.bottom - rect.top, needed.bottom),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Wine builds its task dialog from Static controls that measure and draw "&" as the mark
// of an access key, so "Fábrica & Cia" would lose its "&". Windows draws the text as
// written (its task dialog has no Static controls, and this finds none there).
BOOL CALLBACK showAmpersands(HWND child, LPARAM) {
  wchar_t windowClass[16] = {};
  GetClassNameW(child, windowClass, 16);
  const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
  if (lstrcmpiW(windowClass, L"Static") != 0 || (style & SS_TYPEMASK) == SS_ICON) return TRUE;
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(child)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(child, text.data(), static_cast<int>(text.size()))));
  const auto ampersands = static_cast<int>(std::count(text.begin(), text.end(), L'&'));
  if (ampersands == 0) return TRUE;
  SetWindowLongPtrW(child, GWL_STYLE, style | SS_NOPREFIX);
  widenForAmpersands(child, text, ampersands);
  InvalidateRect(child, nullptr, TRUE);
  return TRUE;
}

HRESULT CALLBACK onTaskDialogCreated(HWND dialog, UINT notification, WPARAM, LPARAM, LONG_PTR) {
  if (notification == TDN_CREATED) {
    EnumChildWindows(dialog, showAmpersands, 0);
    // A tray program has no window of its own in front: bring the dialog to the user.
    SetForegroundWindow(dialog);
  }
  return S_OK;
}

// A task dialog reads "&" in a button label as the mark of its access key; ours show it.
std::wstring literalLabel(const std::string& label) {
  std::wstring out;
  for (wchar_t c : wide(label)) {
    out += c;
    if (c == L'&') out += L'&';
  }
  return out;
}

TASKDIALOGCONFIG taskDialogConfig(const std::wstring& title, const std::wstring& text) {
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hInstance = GetModuleHandleW(nullptr);
  // Closing the dialog and Escape count as cancelling it. Do not add
  // TDF_ENABLE_HYPERLINKS: the texts carry names from the backend, which must stay text.
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
  config.pszWindowTitle = title.c_str();
  config.pszContent = text.c_str();
  config.pfCallback = onTaskDialogCreated;
  return config;
}

// The id of the button pressed (IDCANCEL for closing), or nullopt when no task dialog
// could be shown; the caller then falls back to a message box.
std::optional<int> showTaskDialog(const TASKDIALOGCONFIG& config) {
  // Looked up, not linked: without common controls 6 the function does not exist, and a
  // program that imported it would not start at all.
  auto* taskDialog =
      lookupFunction<decltype(TaskDialogIndirect)>(L"comctl32.dll", "TaskDialogIndirect");
  if (taskDialog == nullptr) return std::nullopt;
  // Task dialogs want a single-threaded COM apartment; the screens' tasks have none yet.
  const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int pressed = 0;
  const HRESULT shown = taskDialog(&config, &pressed, nullptr, nullptr);
  if (SUCCEEDED(apartment)) CoUninitialize();
  if (FAILED(shown)) return std::nullopt;
  return pressed;
}

// --- entry, password and list -------------------------------------------------------------

enum class InputKind { kEntry, kPassword, kList };

// The labels of our own dialogs: Portuguese, as every other word the user sees.
constexpr wchar_t kOkLabel[] = L"OK";
constexpr wchar_t kCancelLabel[] = L"Cancelar";
constexpr wchar_t kPasswordPrompt[] = L"Senha:";

constexpr int kPromptId = 100;
constexpr int kInputId = 101;  // the edit or the list box

// What one entry, password or list dialog shows, and what the user chose in it.
struct InputDialog {
  InputKind kind = InputKind::kEntry;
  std::wstring title, prompt;
  std::vector<std::wstring> rows;
  std::wstring text;  // entry and password: what was typed, read when OK is pressed
  int row = -1;       // list: the row chosen when OK was pressed
  HFONT font = nullptr;
};

// A DLGTEMPLATE with its items, as DialogBoxIndirectParamW reads it: 16-bit words, each item
// starting on a 32-bit boundary. Positions stay zero: the dialog lays itself out in pixels.
class DialogTemplate {
 public:
  DialogTemplate(DWORD style, const std::wstring& title) {
    addDword(style);
    addDword(0);                                      // extended style
    words_.push_back(0);                              // item count, set by addItem
    for (int i = 0; i < 4; ++i) words_.push_back(0);  // x, y, cx, cy
    words_.push_back(0);                              // no menu
    words_.push_back(0);                              // the standard dialog class
    addString(title);
  }

  void addItem(DWORD style, DWORD exStyle, int id, WORD systemClass, const std::wstring& text) {
    while (words_.size() % 2 != 0) words_.push_back(0);
    addDword(style | WS_CHILD | WS_VISIBLE);
    addDword(exStyle);
    for (int i = 0; i < 4; ++i) words_.push_back(0);
    words_.push_back(static_cast<WORD>(id));
    words_.push_back(0xFFFF);  // a predefined class by its number
    words_.push_back(systemClass);
    addString(text);
    words_.push_back(0);  // no creation data
    ++words_[4];
  }

  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

  static constexpr WORD kButton = 0x0080, kEdit = 0x0081, kStatic = 0x0082, kListBox = 0x0083;

 private:
  void addDword(DWORD value) {
    words_.push_back(LOWORD(value));
    words_.push_back(HIWORD(value));
  }
  void addString(const std::wstring& text) {
    words_.insert(words_.end(), text.begin(), text.end());
    words_.push_back(0);
  }

  std::vector<WORD> words_;
};

UINT systemDpi() {
  if (auto* forSystem = lookupFunction<decltype(GetDpiForSystem)>(L"user32.dll", "GetDpiForSystem"))
    return forSystem();
  HDC screen = GetDC(nullptr);
  UINT dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSY));
  ReleaseDC(nullptr, screen);
  return dpi;
}

UINT windowDpi(HWND window) {
  if (auto* forWindow = lookupFunction<decltype(GetDpiForWindow)>(L"user32.dll", "GetDpiForWindow"))
    return forWindow(window);
  return systemDpi();
}

// The font Windows uses for the text of its own message boxes, at `dpi`.
HFONT messageFont(UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  auto* forDpi = lookupFunction<decltype(SystemParametersInfoForDpi)>(L"user32.dll",
                                                                      "SystemParametersInfoForDpi");
  if (forDpi != nullptr && forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
    return CreateFontIndirectW(&metrics.lfMessageFont);
  }
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  }
  // These metrics are for the system's DPI; the window may sit on another monitor.
  metrics.lfMessageFont.lfHeight =
      MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), static_cast<int>(systemDpi()));
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

RECT outerRect(HWND dialog, int clientWidth, int clientHeight, UINT dpi) {
  RECT rect{0, 0, clientWidth, clientHeight};
  DWORD style = static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE));
  DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE));
  auto* forDpi =
      lookupFunction<decltype(AdjustWindowRectExForDpi)>(L"user32.dll", "AdjustWindowRectExForDpi");
  if (forDpi == nullptr || !forDpi(&rect, style, FALSE, exStyle, dpi)) {
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  }
  return rect;
}

// Sizes in pixels at 96 DPI, scaled for the window's DPI where used.
struct Metrics {
  UINT dpi;
  int px(int at96) const { return MulDiv(at96, static_cast<int>(dpi), 96); }
  // A size of the system's own parts (borders, scroll bars) at this DPI.
  int system(int index) const {
    auto* forDpi =
        lookupFunction<decltype(GetSystemMetricsForDpi)>(L"user32.dll", "GetSystemMetricsForDpi");
    return forDpi != nullptr ? forDpi(index, dpi) : GetSystemMetrics(index);
  }
};

// The sizes of the dialog's texts in its font.
class TextMeasure {
 public:
  TextMeasure(HWND dialog, HFONT font) : dialog_(dialog), dc_(GetDC(dialog)) {
    oldFont_ = SelectObject(dc_, font);
  }
  ~TextMeasure() {
    SelectObject(dc_, oldFont_);
    ReleaseDC(dialog_, dc_);
  }
  TextMeasure(const TextMeasure&) = delete;
  TextMeasure& operator=(const TextMeasure&) = delete;

  int lineHeight() const {
    TEXTMETRICW tm{};
    GetTextMetricsW(dc_, &tm);
    return tm.tmHeight;
  }
  int width(const std::wstring& text) const {
    SIZE size{};
    GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
  }
  // The height of `text` wrapped to `width`, as a Static with SS_EDITCONTROL wraps it.
  int wrappedHeight(const std::wstring& text, int wrapWidth) const {
    RECT rect{0, 0, wrapWidth, 0};
    DrawTextW(dc_, text.c_str(), static_cast<int>(text.size()), &rect,
              DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_EXPANDTABS);
    return rect.bottom;
  }

 private:
  HWND dialog_;
  HDC dc_;
  HGDIOBJ oldFont_;
};

void useFont(HWND dialog, InputDialog& state, HFONT font) {
  for (int id : {kPromptId, kInputId, IDOK, IDCANCEL}) {
    SendDlgItemMessageW(dialog, id, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  if (state.font != nullptr) DeleteObject(state.font);
  state.font = font;
}

// Sizes the window around a client area of `client`: centred on its monitor, or at
// `suggested` after a change of monitor.
void placeWindow(HWND dialog, SIZE client, UINT dpi, const RECT* suggested) {
  const RECT outer = outerRect(dialog, client.cx, client.cy, dpi);
  const int width = outer.right - outer.left, height = outer.bottom - outer.top;
  POINT at{};
  if (suggested != nullptr) {
    at = {suggested->left, suggested->top};
  } else {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    at = {work.left + std::max(0L, (work.right - work.left - width) / 2),
          work.top + std::max(0L, (work.bottom - work.top - height) / 2)};
  }
  SetWindowPos(dialog, nullptr, at.x, at.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(dialog, nullptr, TRUE);
}

// Puts every control in place for `dpi`: the prompt on top, wrapped to the dialog's width,
// the entry or list below it, and "OK" and "Cancelar" at the bottom right, as Windows
// places them.
void layOut(HWND dialog, InputDialog& state, UINT dpi, const RECT* suggested) {
  const Metrics m{dpi};
  useFont(dialog, state, messageFont(dpi));
  const int listBorders = 2 * m.system(SM_CXEDGE) + m.system(SM_CXVSCROLL);
  const TextMeasure measure(dialog, state.font);
  const int lineHeight = measure.lineHeight();
  int widestRow = 0;
  for (const std::wstring& row : state.rows) widestRow = std::max(widestRow, measure.width(row));
  int contentWidth = m.px(340);
  if (state.kind == InputKind::kList) {
    contentWidth = std::clamp(widestRow + m.px(8) + listBorders, contentWidth, m.px(560));
  }
  const int promptHeight = measure.wrappedHeight(state.prompt, contentWidth);
  const int margin = m.px(12);

  int y = margin;
  MoveWindow(GetDlgItem(dialog, kPromptId), margin, y, contentWidth, promptHeight, FALSE);
  y += promptHeight + m.px(6);
  HWND input = GetDlgItem(dialog, kInputId);
  int inputHeight = lineHeight + m.px(10);
  if (state.kind == InputKind::kList) {
    const int itemHeight = static_cast<int>(SendMessageW(input, LB_GETITEMHEIGHT, 0, 0));
    const int visibleRows = std::clamp(static_cast<int>(state.rows.size()), 4, 10);
    inputHeight = visibleRows * itemHeight + 2 * m.system(SM_CYEDGE);
    // Rows wider than the list scroll sideways instead of being cut off.
    const int extent = widestRow + m.px(8);
    SendMessageW(input, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(extent), 0);
    if (extent > contentWidth - listBorders) inputHeight += m.system(SM_CYHSCROLL);
  }
  MoveWindow(input, margin, y, contentWidth, inputHeight, FALSE);
  y += inputHeight + m.px(14);

  const int buttonWidth = std::max(
      {m.px(80), measure.width(kOkLabel) + m.px(24), measure.width(kCancelLabel) + m.px(24)});
  const int buttonHeight = std::max(m.px(26), lineHeight + m.px(10));
  const int cancelX = margin + contentWidth - buttonWidth;
  MoveWindow(GetDlgItem(dialog, IDCANCEL), cancelX, y, buttonWidth, buttonHeight, FALSE);
  MoveWindow(GetDlgItem(dialog, IDOK), cancelX - m.px(8) - buttonWidth, y, buttonWidth,
             buttonHeight, FALSE);
  y += buttonHeight + margin;
  placeWindow(dialog, {contentWidth + 2 * margin, y}, dpi, suggested);
}

std::wstring controlText(HWND control) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

void initialise(HWND dialog, InputDialog& state) {
  // This dialog lays itself out for each DPI; the dialog manager's own scaling would
  // stretch the template's zero sizes instead.
  using SetBehavior = BOOL WINAPI(HWND, DIALOG_DPI_CHANGE_BEHAVIORS, DIALOG_DPI_CHANGE_BEHAVIORS);
  if (auto* setBehavior = lookupFunction<SetBehavior>(L"user32.dll", "SetDialogDpiChangeBehavior"))
    setBehavior(dialog, DDC_DISABLE_ALL, DDC_DISABLE_ALL);
  SetDlgItemTextW(dialog, kPromptId, state.prompt.c_str());
  if (state.kind == InputKind::kList) {
    HWND list = GetDlgItem(dialog, kInputId);
    for (const std::wstring& row : state.rows) {
      SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    }
    EnableWindow(GetDlgItem(dialog, IDOK), FALSE);  // until a row is chosen
  }
  layOut(dialog, state, windowDpi(dialog), nullptr);
  SetForegroundWindow(dialog);
}

// OK: keeps what was typed or the chosen row; with no row chosen OK does nothing.
void confirm(HWND dialog, InputDialog& state) {
  HWND input = GetDlgItem(dialog, kInputId);
  if (state.kind == InputKind::kList) {
    LRESULT row = SendMessageW(input, LB_GETCURSEL, 0, 0);
    if (row == LB_ERR) return;
    state.row = static_cast<int>(row);
  } else {
    state.text = controlText(input);
  }
  EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK inputDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<InputDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      initialise(dialog, *reinterpret_cast<InputDialog*>(lParam));
      return TRUE;  // the focus goes to the entry or the list, the first tab stop
    case WM_COMMAND:
      if (state == nullptr) return FALSE;
      // Escape, the close button and Alt+F4 arrive as IDCANCEL.
      if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
      if (LOWORD(wParam) == IDOK) confirm(dialog, *state);
      if (LOWORD(wParam) == kInputId && HIWORD(wParam) == LBN_SELCHANGE) {
        const bool chosen =
            SendMessageW(reinterpret_cast<HWND>(lParam), LB_GETCURSEL, 0, 0) != LB_ERR;
        EnableWindow(GetDlgItem(dialog, IDOK), chosen);
      }
      if (LOWORD(wParam) == kInputId && HIWORD(wParam) == LBN_DBLCLK) confirm(dialog, *state);
      return TRUE;
    case WM_DPICHANGED:
      if (state != nullptr) layOut(dialog, *state, HIWORD(wParam), reinterpret_cast<RECT*>(lParam));
      return TRUE;
    case WM_DESTROY:
      if (state != nullptr && state->font != nullptr) {
        // The controls go after their dialog; leave them the system font meanwhile.
        for (int id : {kPromptId, kInputId, IDOK, IDCANCEL}) {
          SendDlgItemMessageW(dialog, id, WM_SETFONT, 0, FALSE);
        }
        DeleteObject(state->font);
        state->font = nullptr;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// Shows the dialog and returns true when it ended with OK.
bool runInputDialog(InputDialog& state) {
  DialogTemplate dialog(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFOREGROUND,
                        state.title);
  // SS_NOPREFIX: an "&" in the prompt is shown, not taken as an access key. The prompt comes
  // right before the entry or list and is no tab stop: that is the label a screen reader
  // names them by. Keep it there.
  dialog.addItem(SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, 0, kPromptId, DialogTemplate::kStatic,
                 L"");
  if (state.kind == InputKind::kList) {
    dialog.addItem(
        WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS,
        WS_EX_CLIENTEDGE, kInputId, DialogTemplate::kListBox, L"");
  } else {
    const DWORD hidden = state.kind == InputKind::kPassword ? ES_PASSWORD : 0;
    dialog.addItem(WS_TABSTOP | ES_AUTOHSCROLL | hidden, WS_EX_CLIENTEDGE, kInputId,
                   DialogTemplate::kEdit, L"");
  }
  // Enter presses OK (the default button), Escape Cancelar (IDCANCEL).
  dialog.addItem(WS_TABSTOP | BS_DEFPUSHBUTTON, 0, IDOK, DialogTemplate::kButton, kOkLabel);
  dialog.addItem(WS_TABSTOP | BS_PUSHBUTTON, 0, IDCANCEL, DialogTemplate::kButton, kCancelLabel);
  INT_PTR ended = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.get(), nullptr,
                                          inputDialogProc, reinterpret_cast<LPARAM>(&state));
  return ended == IDOK;
}

class WinNativeDialogs final : public NativeDialogs {
 public:
  void message(DialogKind kind, const std::string& title, const std::string& text) override {
    const std::wstring wideTitle = wide(title), wideText = wide(text);
    TASKDIALOGCONFIG config = taskDialogConfig(wideTitle, wideText);
    // One "OK" of our own that carries IDCANCEL: Escape then closes the message everywhere
    // (Wine's task dialog takes Escape only for a button with that id), and Enter still
    // presses it, the only and default button. Which of the two ended it does not matter.
    const TASKDIALOG_BUTTON ok[] = {{IDCANCEL, kOkLabel}};
    config.pButtons = ok;
    config.cButtons = 1;
    config.nDefaultButton = IDCANCEL;
    if (kind == DialogKind::kInformation) config.pszMainIcon = TD_INFORMATION_ICON;
    if (kind == DialogKind::kError) config.pszMainIcon = TD_ERROR_ICON;
    if (showTaskDialog(config)) return;
    const UINT icon = kind == DialogKind::kError         ? MB_ICONERROR
                      : kind == DialogKind::kInformation ? MB_ICONINFORMATION
                                                         : 0;
    MessageBoxW(nullptr, wideText.c_str(), wideTitle.c_str(), MB_OK | MB_SETFOREGROUND | icon);
  }

  bool question(const std::string& title, const std::string& text, const std::string& okLabel,
                const std::string& cancelLabel) override {
    const std::wstring wideTitle = wide(title), wideText = wide(text);
    const std::wstring ok = literalLabel(okLabel), cancel = literalLabel(cancelLabel);
    // The cancel button carries IDCANCEL, the id that Escape and closing report.
    const TASKDIALOG_BUTTON buttons[] = {{IDOK, ok.c_str()}, {IDCANCEL, cancel.c_str()}};
    TASKDIALOGCONFIG config = taskDialogConfig(wideTitle, wideText);
    config.pButtons = buttons;
    config.cButtons = 2;
    // Every question of the program asks before a step that ends the connection: the
    // cancel button is the default, as Windows has it for such questions, so that Enter
    // never ends the connection by accident.
    config.nDefaultButton = IDCANCEL;
    if (std::optional<int> pressed = showTaskDialog(config)) return *pressed == IDOK;
    // Without task dialogs the labels are the system's own "OK" and "Cancel".
    return MessageBoxW(nullptr, wideText.c_str(), wideTitle.c_str(),
                       MB_OKCANCEL | MB_DEFBUTTON2 | MB_SETFOREGROUND) == IDOK;
  }

  std::optional<std::string> entry(const std::string& title, const std::string& prompt) override {
    InputDialog state;
    state.title = wide(title);
    state.prompt = wide(prompt);
    if (!runInputDialog(state)) return std::nullopt;
    return narrow(state.text);
  }

  std::optional<std::string> password(const std::string& title) override {
    InputDialog state;
    state.kind = InputKind::kPassword;
    state.title = wide(title);
    state.prompt = kPasswordPrompt;
    const bool confirmed = runInputDialog(state);
    std::optional<std::string> typed;
    if (confirmed) typed = narrow(state.text);
    // Do not leave the password in freed memory longer than needed.
    SecureZeroMemory(state.text.data(), state.text.size() * sizeof(wchar_t));
    return typed;
  }

  std::optional<std::size_t> list(const std::string& title, const std::string& text,
                                  const std::vector<std::string>& rows) override {
    InputDialog state;
    state.kind = InputKind::kList;
    state.title = wide(title);
    state.prompt = wide(text);
    for (const std::string& row : rows) state.rows.push_back(wide(row));
    if (!runInputDialog(state) || state.row < 0) return std::nullopt;
    return static_cast<std::size_t>(state.row);
  }
};

}  // namespace

NativeDialogs& platformNativeDialogs() {
  static WinNativeDialogs instance;
  return instance;
}

}  // namespace orvane
