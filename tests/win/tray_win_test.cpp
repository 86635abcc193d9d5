// The tray facility against the real shell of Wine, on a virtual display: what the shell
// is given, the real popup menu, clicks arriving through the icon's callback message, the
// icon coming back after "TaskbarCreated", and quit.
#include "platform/win/tray_win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "assets/assets.h"
#include "tests/win/screenshot.h"

namespace orvane {
namespace {

// Real windows take real time to appear: poll with a limit.
bool waitUntil(const std::function<bool()>& condition, DWORD limitMs = 10000) {
  for (DWORD waited = 0; waited < limitMs; waited += 10) {
    if (condition()) return true;
    Sleep(10);
  }
  return condition();
}

// --- what the shell is told ---
struct ShellCall {
  DWORD message = 0;
  UINT flags = 0;
  HWND window = nullptr;
  UINT id = 0;
  UINT callback = 0;
  std::wstring tip;
  std::wstring infoTitle, info;  // a notification's
  DWORD infoFlags = 0;
  int balloonIconSize = 0;
  int iconSize = 0;     // pixels of the icon handed over, 0 without one
  bool orange = false;  // the connected icon's arrows are orange; the other is grey
  BOOL result = FALSE;
};

std::mutex shellMu;
std::vector<ShellCall> shellCalls;

// Reads an icon's colour bitmap: its size, and whether it shows the brand orange.
void describeIcon(HICON icon, ShellCall& call) {
  ICONINFO info{};
  if (icon == nullptr || !GetIconInfo(icon, &info)) return;
  BITMAP bitmap{};
  GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
  call.iconSize = bitmap.bmWidth;
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = bitmap.bmWidth;
  format.bmiHeader.biHeight = -bitmap.bmHeight;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  std::vector<RGBQUAD> pixels(static_cast<size_t>(bitmap.bmWidth) * bitmap.bmHeight);
  HDC screen = GetDC(nullptr);
  GetDIBits(screen, info.hbmColor, 0, bitmap.bmHeight, pixels.data(), &format, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  for (const RGBQUAD& p : pixels) {
    if (p.rgbReserved > 128 && p.rgbRed > 200 && p.rgbGreen > 90 && p.rgbGreen < 170 &&
        p.rgbBlue < 90) {
      call.orange = true;
    }
  }
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
}

BOOL WINAPI recordingShellNotify(DWORD message, PNOTIFYICONDATAW data) {
  ShellCall call;
  call.message = message;
  call.flags = data->uFlags;
  call.window = data->hWnd;
  call.id = data->uID;
  call.callback = data->uCallbackMessage;
  if (data->uFlags & NIF_TIP) call.tip = data->szTip;
  if (data->uFlags & NIF_ICON) describeIcon(data->hIcon, call);
  if (data->uFlags & NIF_INFO) {
    call.infoTitle = data->szInfoTitle;
    call.info = data->szInfo;
    call.infoFlags = data->dwInfoFlags;
    ShellCall balloon;
    describeIcon(data->hBalloonIcon, balloon);
    call.balloonIconSize = balloon.iconSize;
  }
  call.result = Shell_NotifyIconW(message, data);
  std::lock_guard lock(shellMu);
  shellCalls.push_back(call);
  return call.result;
}

std::vector<ShellCall> takeShellCalls() {
  std::lock_guard lock(shellMu);
  return std::exchange(shellCalls, {});
}

// --- what Wine's shell shows: each icon is a small window of its own in explorer ---
HWND wineTrayIconWindow() {
  HWND tray = FindWindowW(L"__winex11_standalone_tray", nullptr);
  return tray == nullptr ? nullptr : FindWindowExW(tray, nullptr, L"__winex11_tray_icon", nullptr);
}

// When ORVANE_SCREENSHOTS names a folder, holds the screen as it is for a person to look
// at: writes `name`.ready there and waits (at most 20 s) until something outside, such as
// tests/win/screenshot-tray.sh, has taken the picture and removed the file.
void holdForScreenshot(const char* name) {
  const char* folder = std::getenv("ORVANE_SCREENSHOTS");
  if (folder == nullptr) return;
  const std::string marker = std::string(folder) + "\\" + name + ".ready";
  std::ofstream(marker).put('\n');
  waitUntil([&] { return GetFileAttributesA(marker.c_str()) == INVALID_FILE_ATTRIBUTES; }, 20000);
}

// With ORVANE_SCREENSHOT_DIR set, saves the tray and the balloon that Wine's shell shows
// beside it (a visible tooltip window) as <name>.png, for a person to look at.
void keepPictureOfTheBalloon(const char* name) {
  const std::string folder = screenshotDirectory();
  HWND tray = FindWindowW(L"__winex11_standalone_tray", nullptr);
  if (folder.empty() || tray == nullptr) return;
  RECT area{};
  GetWindowRect(tray, &area);
  HWND balloon = nullptr;
  waitUntil(
      [&] {
        while ((balloon = FindWindowExW(nullptr, balloon, L"tooltips_class32", nullptr))) {
          if (IsWindowVisible(balloon)) return true;
        }
        return false;
      },
      5000);
  if (balloon != nullptr) {
    RECT shown{};
    GetWindowRect(balloon, &shown);
    UnionRect(&area, &area, &shown);
  }
  saveScreenArea(area, folder + "\\" + name + ".png");
}

// --- the real popup menu ---
// Each visible line of `menu` as read back from it: the title, " (x)" when disabled,
// "-" for a separator.
std::vector<std::wstring> readMenu(HMENU menu) {
  std::vector<std::wstring> lines;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    wchar_t title[256] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING | MIIM_ID;
    info.dwTypeData = title;
    info.cch = 255;
    GetMenuItemInfoW(menu, i, TRUE, &info);
    if (info.fType & MFT_SEPARATOR) {
      lines.push_back(L"-");
    } else {
      lines.push_back(title + std::wstring(info.fState & MFS_DISABLED ? L" (x)" : L""));
    }
  }
  return lines;
}

HWND openPopupMenu() {
  HWND found = nullptr;
  waitUntil([&] {
    found = FindWindowW(L"#32768", nullptr);
    return found != nullptr && IsWindowVisible(found);
  });
  return found;
}

bool popupMenuClosed() {
  return waitUntil([] {
    HWND menu = FindWindowW(L"#32768", nullptr);
    return menu == nullptr || !IsWindowVisible(menu);
  });
}

// Picks the `index`-th clickable line of the open menu with the keyboard, as a person
// would (separators are skipped), or closes it with Escape when `index` is 0.
void chooseFromMenu(HWND popup, int index) {
  for (int i = 0; i < index; ++i) PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(popup, WM_KEYDOWN, index == 0 ? VK_ESCAPE : VK_RETURN, 0);
}

// A menu loop like the program's: takes one click at a time, busy until told to go on.
class MenuLoop {
 public:
  explicit MenuLoop(TrayFacility& tray) : tray_(tray), thread_([this] { loop(); }) {}
  ~MenuLoop() {
    tray_.quit();
    goOn();
    thread_.join();
  }
  TrayItem taken() {
    std::unique_lock lock(mu_);
    if (!changed_.wait_for(lock, std::chrono::seconds(10), [this] { return !taken_.empty(); }))
      return {};
    TrayItem item = taken_.front();
    taken_.pop_front();
    return item;
  }
  void goOn() {
    std::lock_guard lock(mu_);
    goOn_ = true;
    changed_.notify_all();
  }

 private:
  void loop() {
    for (;;) {
      TrayItem clicked = tray_.waitForClick();
      std::unique_lock lock(mu_);
      taken_.push_back(clicked);
      changed_.notify_all();
      if (!clicked) return;
      changed_.wait(lock, [this] { return goOn_; });
      goOn_ = false;
    }
  }

  TrayFacility& tray_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<TrayItem> taken_;
  bool goOn_ = false;
  std::thread thread_;
};

// Runs a WindowsTray on a thread of its own, which takes the part of the main thread.
class TrayWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    takeShellCalls();
    // Shared: the ready task may still be inside set_value when SetUp moves on.
    auto ready = std::make_shared<std::promise<void>>();
    std::future<void> readied = ready->get_future();
    main_ = std::thread([this, ready] {
      trayThread_ = GetCurrentThreadId();
      tray_.run([ready] { ready->set_value(); }, [this] { ++exits_; });
    });
    ASSERT_EQ(readied.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    ASSERT_NE(tray_.window(), nullptr);
  }
  void TearDown() override {
    tray_.quit();
    if (main_.joinable()) main_.join();
  }
  // The shell's callback message for the icon, as the shell posts it.
  void postIconEvent(UINT mouseMessage) {
    PostMessageW(tray_.window(), WindowsTray::kCallbackMessage, WindowsTray::kIconId, mouseMessage);
  }
  // Returns once the tray's thread has applied the menu changes made so far (none while
  // the menu is open).
  void menuChangesApplied() {
    SendMessageW(tray_.window(), WindowsTray::kMenuChangedMessage, 0, 0);
  }

  WindowsTray tray_{recordingShellNotify};
  std::thread main_;
  std::atomic<DWORD> trayThread_{0};
  std::atomic<int> exits_{0};
};

TEST_F(TrayWinTest, TheShellGetsTheIconAtTheSmallIconSizeWithItsTooltip) {
  HWND window = tray_.window();
  EXPECT_EQ(GetAncestor(window, GA_PARENT), GetDesktopWindow()) << "not a top-level window";
  EXPECT_FALSE(IsWindowVisible(window));

  tray_.setIcon(iconOffICO());
  tray_.setTooltip("Orvane Connect v2.2.1 — acesso remoto industrial");
  tray_.setIcon(iconOnICO());
  std::vector<ShellCall> calls = takeShellCalls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].message, static_cast<DWORD>(NIM_ADD));
  EXPECT_TRUE(calls[0].result);
  for (const ShellCall& call : calls) {
    EXPECT_EQ(call.window, window);
    EXPECT_EQ(call.id, WindowsTray::kIconId);
  }
  EXPECT_EQ(calls[0].callback, WindowsTray::kCallbackMessage);

  const int size = smallIconSize(window);
  EXPECT_EQ(size, GetSystemMetrics(SM_CXSMICON)) << "Wine runs this test at 96 DPI";
  EXPECT_EQ(calls[1].message, static_cast<DWORD>(NIM_MODIFY));
  EXPECT_EQ(calls[1].iconSize, size);
  EXPECT_FALSE(calls[1].orange) << "the disconnected icon is grey";
  EXPECT_EQ(calls[2].tip, L"Orvane Connect v2.2.1 — acesso remoto industrial");
  EXPECT_EQ(calls[3].iconSize, size);
  EXPECT_TRUE(calls[3].orange) << "the connected icon has orange arrows";
  for (const ShellCall& call : calls) EXPECT_TRUE(call.result);

  EXPECT_TRUE(waitUntil([] { return wineTrayIconWindow() != nullptr; }))
      << "the shell shows no icon";
}

TEST_F(TrayWinTest, IconsAreMadeAtTheSizeAsked) {
  for (int size : {16, 20, 24, 32, 48}) {
    HICON icon = iconFromICO(iconOnICO(), size);
    ShellCall seen;
    describeIcon(icon, seen);
    EXPECT_EQ(seen.iconSize, size);
    EXPECT_TRUE(seen.orange) << size;
    DestroyIcon(icon);
  }
  EXPECT_EQ(iconFromICO("not an icon", 16), nullptr);
}

TEST_F(TrayWinTest, TheRealMenuFollowsTitlesStatesAndVisibility) {
  TrayItem status = tray_.addItem("Status: verificando...", "");
  TrayItem update = tray_.addItem("", "Baixar e instalar a nova versão");
  TrayItem ip = tray_.addItem("", "");
  tray_.addSeparator();
  TrayItem connect = tray_.addItem("Conectar", "Ativar acesso remoto");
  TrayItem disconnect = tray_.addItem("Desconectar", "Desativar acesso remoto");
  status.disable();
  update.hide();
  ip.disable();
  ip.hide();
  HMENU menu = tray_.nativeMenu();
  menuChangesApplied();
  EXPECT_EQ(readMenu(menu), (std::vector<std::wstring>{L"Status: verificando... (x)", L"-",
                                                       L"Conectar", L"Desconectar"}));

  status.setTitle("Status: Conectado — Fábrica & Filial");
  ip.setTitle("Rede acessível: 10.10.0.0/24");  // shown again, still disabled
  connect.disable();
  disconnect.hide();
  menuChangesApplied();
  EXPECT_EQ(readMenu(menu), (std::vector<std::wstring>{L"Status: Conectado — Fábrica && Filial (x)",
                                                       L"Rede acessível: 10.10.0.0/24 (x)", L"-",
                                                       L"Conectar (x)"}));

  update.setTitle("⬆ Atualizar para v2.3.0");
  disconnect.show();
  connect.enable();
  menuChangesApplied();
  EXPECT_EQ(readMenu(menu),
            (std::vector<std::wstring>{
                L"Status: Conectado — Fábrica && Filial (x)", L"⬆ Atualizar para v2.3.0",
                L"Rede acessível: 10.10.0.0/24 (x)", L"-", L"Conectar", L"Desconectar"}));

  // The same menu as a person sees it.
  tray_.setIcon(iconOnICO());
  postIconEvent(WM_RBUTTONUP);
  HWND popup = openPopupMenu();
  ASSERT_NE(popup, nullptr);
  holdForScreenshot("tray-menu");
  chooseFromMenu(popup, 0);
  ASSERT_TRUE(popupMenuClosed());
}

// The status loop changes the menu from its own thread while the user has it open: the open
// menu stays as the user sees it, the line the user chooses runs its own action, and the
// change shows once the menu has closed.
TEST_F(TrayWinTest, AChangeWhileTheMenuIsOpenWaitsAndTheChosenLineKeepsItsAction) {
  TrayItem status = tray_.addItem("Status: Desconectado", "");
  TrayItem ip = tray_.addItem("", "");
  TrayItem industrial = tray_.addItem("", "Clique para copiar o IP industrial");
  tray_.addSeparator();
  TrayItem connect = tray_.addItem("Conectar", "");
  TrayItem change = tray_.addItem("Trocar Roteador", "");
  TrayItem disconnect = tray_.addItem("Desconectar", "");
  TrayItem about = tray_.addItem("Sobre o Orvane Connect", "");
  status.disable();
  ip.hide();
  industrial.hide();
  change.disable();
  disconnect.disable();
  MenuLoop loop(tray_);
  ASSERT_TRUE(tray_.waitUntilClickAwaited(std::chrono::seconds(10)));
  menuChangesApplied();
  HMENU menu = tray_.nativeMenu();
  const std::vector<std::wstring> seen = readMenu(menu);
  ASSERT_EQ(seen, (std::vector<std::wstring>{L"Status: Desconectado (x)", L"-", L"Conectar",
                                             L"Trocar Roteador (x)", L"Desconectar (x)",
                                             L"Sobre o Orvane Connect"}));

  postIconEvent(WM_RBUTTONUP);
  HWND popup = openPopupMenu();
  ASSERT_NE(popup, nullptr);
  // The keyboard rests on "Sobre o Orvane Connect", the last line (separators are skipped).
  for (int i = 0; i < 5; ++i) PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
  ASSERT_TRUE(waitUntil([&] { return (GetMenuState(menu, 5, MF_BYPOSITION) & MF_HILITE) != 0; }))
      << "the keyboard did not reach the line";

  // A status pass, from another thread: connected, two lines appear above.
  std::thread pass([&] {
    status.setTitle("Status: Conectado — Fábrica Norte");
    ip.setTitle("Rede acessível: 192.168.50.0/24");
    ip.disable();
    industrial.setTitle("IP industrial: 192.168.50.200 (clique p/ copiar)");
    connect.disable();
    change.enable();
    disconnect.enable();
  });
  pass.join();
  menuChangesApplied();  // the tray's thread has seen the change, and kept it back
  EXPECT_EQ(readMenu(menu), seen) << "the open menu changed under the user";
  EXPECT_NE(GetMenuState(menu, 5, MF_BYPOSITION) & MF_HILITE, 0u);

  PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(loop.taken(), about) << "the chosen line ran another action";
  ASSERT_TRUE(popupMenuClosed());
  menuChangesApplied();
  EXPECT_EQ(readMenu(menu),
            (std::vector<std::wstring>{
                L"Status: Conectado — Fábrica Norte (x)", L"Rede acessível: 192.168.50.0/24 (x)",
                L"IP industrial: 192.168.50.200 (clique p/ copiar)", L"-", L"Conectar (x)",
                L"Trocar Roteador", L"Desconectar", L"Sobre o Orvane Connect"}));
  loop.goOn();
}

TEST_F(TrayWinTest, ANotificationIsTheShellsBalloonWithTheProgramsIcon) {
  tray_.setIcon(iconOnICO());
  takeShellCalls();
  tray_.notify("Orvane Connect", "Conexão com Fábrica & Filial perdida.");
  std::vector<ShellCall> calls = takeShellCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].message, static_cast<DWORD>(NIM_MODIFY));
  EXPECT_EQ(calls[0].window, tray_.window());
  EXPECT_EQ(calls[0].id, WindowsTray::kIconId);
  EXPECT_EQ(calls[0].flags & NIF_INFO, static_cast<UINT>(NIF_INFO));
  EXPECT_EQ(calls[0].infoTitle, L"Orvane Connect");
  EXPECT_EQ(calls[0].info, L"Conexão com Fábrica & Filial perdida.");
  EXPECT_EQ(calls[0].infoFlags & NIIF_ICON_MASK, static_cast<DWORD>(NIIF_USER));
  EXPECT_EQ(calls[0].balloonIconSize, GetSystemMetrics(SM_CXICON)) << "not the program's icon";
  EXPECT_TRUE(calls[0].result) << "the shell refused the notification";
  keepPictureOfTheBalloon("tray-notification");

  // A text longer than the shell's field is cut, never overrun.
  tray_.notify("Orvane Connect", "Conexão com " + std::string(400, 'x') + " perdida.");
  calls = takeShellCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].info.size(), 255u);
  EXPECT_TRUE(calls[0].result);
}

TEST_F(TrayWinTest, ACloseRequestFromOutsideGoesToTheCloseHandlerOnTheTrayThread) {
  std::atomic<DWORD> handled{0};
  tray_.setCloseRequestHandler([&handled] { handled = GetCurrentThreadId(); });
  PostMessageW(tray_.window(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(waitUntil([&] { return handled != 0; })) << "WM_CLOSE did not reach the handler";
  EXPECT_EQ(handled, trayThread_.load());
  EXPECT_FALSE(tray_.quitRequested()) << "the handler decides how the program ends";
  EXPECT_NE(tray_.window(), nullptr);
}

TEST_F(TrayWinTest, WithoutHandlersEitherClickOpensTheMenuAndAChoiceReachesTheMenuLoop) {
  TrayItem connect = tray_.addItem("Conectar", "");
  TrayItem disconnect = tray_.addItem("Desconectar", "");
  tray_.addSeparator();
  TrayItem quit = tray_.addItem("Sair (desconecta a VPN)", "");
  MenuLoop loop(tray_);
  ASSERT_TRUE(tray_.waitUntilClickAwaited(std::chrono::seconds(10)));

  postIconEvent(WM_RBUTTONUP);
  HWND popup = openPopupMenu();
  ASSERT_NE(popup, nullptr) << "a right click opens no menu";
  EXPECT_EQ(reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0)), tray_.nativeMenu());
  chooseFromMenu(popup, 2);
  EXPECT_EQ(loop.taken(), disconnect);
  ASSERT_TRUE(popupMenuClosed());
  loop.goOn();
  ASSERT_TRUE(tray_.waitUntilClickAwaited(std::chrono::seconds(10)));

  postIconEvent(WM_LBUTTONUP);
  popup = openPopupMenu();
  ASSERT_NE(popup, nullptr) << "a left click opens no menu";
  chooseFromMenu(popup, 3);
  EXPECT_EQ(loop.taken(), quit);
  ASSERT_TRUE(popupMenuClosed());
  loop.goOn();
  ASSERT_TRUE(tray_.waitUntilClickAwaited(std::chrono::seconds(10)));

  // Closed without a choice: nothing is delivered.
  postIconEvent(WM_LBUTTONUP);
  popup = openPopupMenu();
  ASSERT_NE(popup, nullptr);
  chooseFromMenu(popup, 0);
  ASSERT_TRUE(popupMenuClosed());
  SendMessageW(tray_.window(), WM_NULL, 0, 0);  // the tray's loop is back at its messages
  EXPECT_TRUE(tray_.waitUntilClickAwaited(std::chrono::milliseconds(0)));
  (void)connect;
}

TEST_F(TrayWinTest, AClickWhileTheMenuLoopIsBusyIsDroppedNotQueued) {
  TrayItem connect = tray_.addItem("Conectar", "");
  TrayItem about = tray_.addItem("Sobre o Orvane Connect", "");
  TrayItem quit = tray_.addItem("Sair (desconecta a VPN)", "");

  // Nobody waits yet.
  postIconEvent(WM_RBUTTONUP);
  HWND popup = openPopupMenu();
  ASSERT_NE(popup, nullptr);
  chooseFromMenu(popup, 1);
  ASSERT_TRUE(popupMenuClosed());
  SendMessageW(tray_.window(), WM_NULL, 0, 0);  // the choice has been handled

  MenuLoop loop(tray_);
  ASSERT_TRUE(tray_.waitUntilClickAwaited(std::chrono::seconds(10)));
  postIconEvent(WM_RBUTTONUP);
  popup = openPopupMenu();
  ASSERT_NE(popup, nullptr);
  chooseFromMenu(popup, 3);
  EXPECT_EQ(loop.taken(), quit) << "the earlier click was kept";

  // The loop is busy with "Sair" (its question is open): a click now is lost.
  postIconEvent(WM_RBUTTONUP);
  popup = openPopupMenu();
  ASSERT_NE(popup, nullptr);
  chooseFromMenu(popup, 2);
  ASSERT_TRUE(popupMenuClosed());
  SendMessageW(tray_.window(), WM_NULL, 0, 0);
  loop.goOn();
  ASSERT_TRUE(tray_.waitUntilClickAwaited(std::chrono::seconds(10)));
  postIconEvent(WM_RBUTTONUP);
  popup = openPopupMenu();
  ASSERT_NE(popup, nullptr);
  chooseFromMenu(popup, 1);
  EXPECT_EQ(loop.taken(), connect) << "a click made while busy came out later";
  ASSERT_TRUE(popupMenuClosed());
  (void)about;
}

TEST_F(TrayWinTest, HandlersTakeTheirClicksOnTheTrayThreadWithoutAMenu) {
  tray_.setIcon(iconOffICO());
  std::atomic<DWORD> left{0}, right{0};  // the thread each handler ran on
  tray_.setLeftClickHandler([&left] { left = GetCurrentThreadId(); });
  tray_.setRightClickHandler([&right] { right = GetCurrentThreadId(); });

  // Through the shell: a click on the icon's window in Wine's tray reaches our callback.
  HWND shellIcon = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (shellIcon = wineTrayIconWindow()) != nullptr; }));
  PostMessageW(shellIcon, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  PostMessageW(shellIcon, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  ASSERT_TRUE(waitUntil([&] { return left != 0; }))
      << "the shell's click did not reach the left-click handler";
  EXPECT_EQ(left, trayThread_.load());

  postIconEvent(WM_RBUTTONUP);
  ASSERT_TRUE(waitUntil([&] { return right != 0; }));
  EXPECT_EQ(right, trayThread_.load());
  SendMessageW(tray_.window(), WM_NULL, 0, 0);
  EXPECT_EQ(FindWindowW(L"#32768", nullptr) != nullptr &&
                IsWindowVisible(FindWindowW(L"#32768", nullptr)),
            false)
      << "a handler's click also opened the menu";
}

TEST_F(TrayWinTest, TaskbarCreatedBringsTheIconBack) {
  tray_.setIcon(iconOnICO());
  tray_.setTooltip("Orvane Connect — Conectado");
  ASSERT_TRUE(waitUntil([] { return wineTrayIconWindow() != nullptr; }));

  // Explorer restarted: its icons are gone. Wine never broadcasts this itself.
  NOTIFYICONDATAW gone{};
  gone.cbSize = sizeof gone;
  gone.hWnd = tray_.window();
  gone.uID = WindowsTray::kIconId;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &gone));
  ASSERT_TRUE(waitUntil([] { return wineTrayIconWindow() == nullptr; }));
  takeShellCalls();

  const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  SendMessageTimeoutW(HWND_BROADCAST, taskbarCreated, 0, 0, SMTO_ABORTIFHUNG, 10000, nullptr);
  std::vector<ShellCall> calls = takeShellCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].message, static_cast<DWORD>(NIM_ADD));
  EXPECT_TRUE(calls[0].result);
  EXPECT_EQ(calls[0].tip, L"Orvane Connect — Conectado");
  EXPECT_TRUE(calls[0].orange);
  EXPECT_EQ(calls[0].iconSize, smallIconSize(tray_.window()));
  EXPECT_TRUE(waitUntil([] { return wineTrayIconWindow() != nullptr; }));

  // The broadcast while the shell still holds the icon: adding fails, the icon is updated.
  SendMessageTimeoutW(HWND_BROADCAST, taskbarCreated, 0, 0, SMTO_ABORTIFHUNG, 10000, nullptr);
  calls = takeShellCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].message, static_cast<DWORD>(NIM_ADD));
  EXPECT_FALSE(calls[0].result);
  EXPECT_EQ(calls[1].message, static_cast<DWORD>(NIM_MODIFY));
  EXPECT_TRUE(calls[1].result);
}

TEST_F(TrayWinTest, QuitRemovesTheIconAndCallsTheExitCallbackOnce) {
  tray_.setIcon(iconOffICO());
  ASSERT_TRUE(waitUntil([] { return wineTrayIconWindow() != nullptr; }));
  MenuLoop loop(tray_);
  HWND window = tray_.window();

  std::thread other([this] { tray_.quit(); });
  tray_.quit();
  other.join();
  main_.join();
  EXPECT_EQ(exits_, 1);
  EXPECT_FALSE(loop.taken()) << "the menu loop's wait ends empty";
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(tray_.window(), nullptr);
  std::vector<ShellCall> calls = takeShellCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().message, static_cast<DWORD>(NIM_DELETE));
  EXPECT_TRUE(calls.back().result);
  EXPECT_TRUE(waitUntil([] { return wineTrayIconWindow() == nullptr; }));

  tray_.setTooltip("depois do fim");  // ignored, harmless
  EXPECT_TRUE(takeShellCalls().empty());
}

}  // namespace
}  // namespace orvane
