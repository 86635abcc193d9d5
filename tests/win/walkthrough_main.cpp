// The walkthrough's driver (scripts/run.sh): starts the real "Orvane Connect.exe" and uses
// it as a person would on a PC without WebView2, where the native dialogs stand in for the
// pages: a click on the tray icon, a choice in its menu, typing into the sign-in dialogs,
// a row of the router list, the disconnect question, the update offer and the quit
// question. It prints a progress line for each step, saves a picture of every window it
// meets and ends with a summary; the exit code is the number of failed steps. In the
// end-to-end test it also kills the program at two moments (its tunnel's configuration
// written but the tunnel not yet installed; the service removed in the middle of a
// disconnect) and starts it again, as a power loss or Task Manager would.
//
// Usage: orvane_walkthrough.exe [--e2e] <program> <screenshot folder> <e-mail> <password>
// The program's data folder (its log and settings) is %LOCALAPPDATA%\OrvaneConnect; the
// stand-ins of tests/win/program_prefix.sh play the tools, and their state and Wine's service
// manager (where the WireGuard stand-in runs the tunnel service) show what the program did
// to the PC. With --e2e (the end-to-end test) no update is on offer and its two steps are
// left out and the two kills are added; every other step checks the same in both uses.
#include <windows.h>
// windows.h first: tlhelp32.h needs its types.
#include <tlhelp32.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/json.h"
#include "core/paths.h"
#include "platform/files.h"
#include "platform/service_manager.h"
#include "platform/win/handle.h"
#include "tests/win/dialog_driver.h"
#include "tests/win/screenshot.h"
#include "tests/win/tray_driver.h"

namespace orvane {
namespace {

// The texts the program shows, as a person reads them.
const std::string kLoginTitle = "Orvane Connect — Login";
const std::string kPickTitle = "Orvane Connect — Selecionar site";
const std::string kConnectFailedTitle = "Orvane Connect — falha ao conectar";
const std::string kUpdateTitle = "Orvane Connect — atualização";
const std::string kProductTitle = "Orvane Connect";  // questions and messages
const std::string kDisconnectQuestion = "Desconectar do roteador?";
const std::string kQuitQuestion = "Sair do Orvane Connect?";
const std::string kLogoutQuestion = "Sair da conta?";
const std::string kLoggedOut = "Conta desconectada";
const std::string kAnotherOperation = "Operação em andamento";  // "Aguarde: ..." follows
const std::string kConnectedTooltip = "Orvane Connect — Conectado";
const std::string kDisconnectedTooltip = "Orvane Connect — Desconectado";

// The tray menu's lines counted from the bottom, which never change; the lines above the
// first separator come and go with the state ("⬆ Atualizar para v..." is the second line
// once an update is known, right below the status).
constexpr int kQuitFromBottom = 1;        // "Sair (desconecta a VPN)"
constexpr int kLogoutFromBottom = 2;      // "Sair da conta"
constexpr int kDisconnectFromBottom = 6;  // "Desconectar"
constexpr int kConnectFromBottom = 8;     // "Conectar"
constexpr int kIndustrialFromBottom = 9;  // "IP industrial: ... (clique p/ copiar)", connected
constexpr int kUpdateFromTop = 2;

// Waits of a person who watches the screen: long enough for Wine on a loaded machine.
constexpr DWORD kWindowWait = 20000;
constexpr DWORD kConnectWait = 90000;
constexpr DWORD kUpdateOfferWait = 60000;  // the first check runs 15 s after the start
constexpr DWORD kStatusPassWait = 15000;   // the tray's status pass runs every 5 s

struct StepResult {
  std::string title;
  bool ok = false;
  double seconds = 0;
  std::string note;
};

RECT windowRect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

RECT unionOf(RECT a, RECT b) {
  RECT r{};
  UnionRect(&r, &a, &b);
  return r;
}

class Walkthrough {
 public:
  Walkthrough(bool endToEndTest, std::string program, std::string shots, std::string email,
              std::string password)
      : offersUpdate_(!endToEndTest),
        killsProgram_(endToEndTest),
        program_(std::move(program)),
        shots_(std::move(shots)),
        email_(std::move(email)),
        password_(std::move(password)) {
    const std::string data = environmentVariable("LOCALAPPDATA").value_or("") + "\\OrvaneConnect";
    log_ = data + "\\orvane-connect.log";
    settings_ = data + "\\config.json";
  }

  int run() {
    createDirectories(shots_);
    started_ = std::chrono::steady_clock::now();
    step("Start Orvane Connect.exe and wait for its tray icon", [this] { return start(); });
    // The first update check runs 15 s after the start, and its offer opens by itself: met
    // here, before anything is typed, so that it cannot take the keyboard from a dialog.
    if (offersUpdate_) {
      step(
          "Wait for the update check: a newer version is offered", [this] { return offer(); },
          kGoesOnAfterFailure);
    }
    step("Open the tray menu and choose \"Conectar\"", [this] { return chooseConnect(); });
    step("Sign in through the native login dialogs", [this] { return signIn(); });
    step("Choose a router in the native list", [this] { return chooseRouter(); });
    step("Connect: the tunnel is installed and its service runs", [this] { return connect(); });
    step("Look at the tray icon and its menu while connected",
         [this] { return menuWhileConnected(); });
    step("Copy the industrial IP from the tray menu", [this] { return copyIndustrialIP(); });
    step("Disconnect and confirm the question", [this] { return disconnect(); });
    if (killsProgram_) {
      step("Connect again; killed before its tunnel is installed, started again",
           [this] { return killBeforeTheTunnelIsInstalled(); });
      step("Connect; killed in the middle of a disconnect, started again",
           [this] { return killInTheMiddleOfADisconnect(); });
    }
    if (offersUpdate_) {
      step(
          "Open the update offer again from the tray menu", [this] { return updateFromMenu(); },
          kGoesOnAfterFailure);
    }
    step("Sign out of the account from the tray menu", [this] { return signOut(); });
    step("Quit from the tray menu", [this] { return quit(); });
    if (process_.get() != nullptr && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.get(), 1);  // a failed step left it running
    }
    return summary();
  }

 private:
  // --- steps: each returns what went wrong, or an empty text ---

  std::string start() {
    std::wstring commandLine = L"\"" + wide(program_) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
      return format("the program did not start (error %d)", static_cast<int>(GetLastError()));
    }
    CloseHandle(started.hThread);
    process_.reset(started.hProcess);
    pid_ = started.dwProcessId;
    if (!waitFor([] { return trayIconWindow() != nullptr; }, kWindowWait)) {
      return "no tray icon appeared";
    }
    shotTrayIcon("tray-icon");
    return "";
  }

  // The icon with its tooltip, which the pointer over it shows.
  void shotTrayIcon(const std::string& name) {
    HWND icon = trayIconWindow();
    if (icon == nullptr) return;
    trayTooltip();
    RECT area = windowRect(GetAncestor(icon, GA_ROOT));
    if (HWND tip = visibleTooltip()) area = unionOf(area, windowRect(tip));
    shot(name, area);
  }

  std::string chooseConnect() { return chooseInMenu("tray-menu", 0, kConnectFromBottom); }

  std::string signIn() {
    std::optional<DialogDriver> email = waitForDialogOf(kLoginTitle);
    if (!email) return "no login dialog appeared";
    if (!email->child("Edit")) return "the login dialog has no entry";
    email->type(email_);
    if (!waitFor([&] { return email->editText() == email_; }, 5000)) {
      return "the typed e-mail did not reach the dialog";
    }
    shotOf(*email, "login-email");
    email->pressKey(VK_RETURN);
    if (!email->waitUntilClosed()) return "the e-mail dialog stayed open";

    std::optional<DialogDriver> password = waitForDialogOf(kLoginTitle);
    if (!password || !password->editHidesInput()) return "no password dialog appeared";
    password->type(password_);
    if (!waitFor([&] { return password->editText() == password_; }, 5000)) {
      return "the typed password did not reach the dialog";
    }
    shotOf(*password, "login-password");
    password->pressKey(VK_RETURN);
    if (!password->waitUntilClosed()) return "the password dialog stayed open";
    note("signed in as " + email_);
    return "";
  }

  std::string chooseRouter() {
    std::optional<DialogDriver> list;
    std::optional<std::string> said;
    waitFor(
        [&] {
          list = waitForDialog(kPickTitle, 0, pid_);
          said = messageShown();
          return list || said;
        },
        kWindowWait);
    if (said) return *said;  // a refused sign-in, or a backend that could not be reached
    if (!list) return "no router list appeared";
    const std::vector<std::string> rows = list->listRows();
    if (rows.empty()) return "the router list is empty";
    list->pressKey(VK_DOWN);  // the first row
    waitFor([&] { return list->button("OK") && list->button("OK")->enabled; }, 5000);
    shotOf(*list, "router-list");
    list->pressKey(VK_RETURN);
    if (!list->waitUntilClosed()) return "the router list stayed open";
    site_ = rows.front().substr(0, rows.front().rfind(" ("));
    note(format("%d routers listed; chose \"%s\"", static_cast<int>(rows.size()), site_));
    return "";
  }

  std::string connect() {
    const std::string done = "Conectado ao site: " + site_;
    std::optional<std::string> failure;
    waitFor(
        [&] {
          failure = failureShown();
          return failure || logHas(done);
        },
        kConnectWait);
    if (failure) return *failure;
    if (!logHas(done)) return "no connection within 90 s (see the program's log)";
    note("the log says \"" + done + "\"");
    // The flow ends a moment later (its last screens, none without pages): a person looks
    // at the tray meanwhile.
    waitFor([] { return false; }, 2000);
    if (toolsRan("wireguard.exe /installtunnelservice")) note("WireGuard installed the tunnel");
    if (tunnelService() != ServiceAnswer::kRunning) {
      return "the service manager does not show the tunnel service running";
    }
    note("the service manager shows the tunnel service running");
    if (toolsRan("netsh interface ipv4 add address")) note("the industrial address was added");
    return "";
  }

  std::string menuWhileConnected() {
    if (!waitForTooltip(kConnectedTooltip)) {
      return "the tray's tooltip says \"" + trayTooltip() + "\" while connected";
    }
    shotTrayIcon("tray-icon-connected");
    HWND menu = openTrayMenu();
    if (menu == nullptr) return "the tray menu did not open";
    shot("tray-menu-connected", windowRect(menu));
    PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    if (!waitFor([] { return visiblePopupMenu() == nullptr; }, 5000)) return "the menu stayed open";
    return "";
  }

  // The menu's line holds the address from the settings; the clipboard tool is given it.
  std::string copyIndustrialIP() {
    const std::string ip = settingsValue("industrial_ip");
    if (ip.empty()) return "the settings hold no industrial IP while connected";
    if (std::string problem = chooseInMenu("", 0, kIndustrialFromBottom); !problem.empty()) {
      return problem;
    }
    const std::string given = systemFolder() + "\\clip.exe.input";
    if (!waitFor([&] { return readFile(given).value == ip; }, kWindowWait)) {
      return "the clipboard tool was given \"" + readFile(given).value + "\", not " + ip;
    }
    note("the clipboard holds " + ip);
    return "";
  }

  std::string disconnect() {
    if (std::string problem = askToDisconnect("disconnect-question"); !problem.empty()) {
      return problem;
    }
    if (!waitFor([&] { return settingsValue("connected_site").empty(); }, kConnectWait)) {
      return "the settings still name a connected site";
    }
    // A removal that could not be confirmed is reported in a message.
    if (std::optional<DialogDriver> message = waitForQuestion("Conexão encerrada", 2000)) {
      shotOf(*message, "disconnect-message");
      message->pressKey(VK_RETURN);
      return "the removal of the tunnel could not be confirmed";
    }
    if (std::string left = leftBehind(); !left.empty()) return left;
    note("no service, no industrial address, no tunnel configuration left");
    if (!waitForTooltip(kDisconnectedTooltip, kStatusPassWait)) {
      return "the tray's tooltip still says \"" + trayTooltip() + "\"";
    }
    shotTrayIcon("tray-icon-disconnected");
    return "";
  }

  // "Desconectar" from the menu and "Sim" to its question. The connect flow ends a moment
  // after its log line (its screens, or none without pages): a disconnect asked meanwhile
  // is told to wait, and a person then asks again.
  std::string askToDisconnect(const std::string& shotName) {
    for (int attempt = 1;; ++attempt) {
      if (std::string problem = chooseInMenu("", 0, kDisconnectFromBottom); !problem.empty()) {
        return problem;
      }
      std::optional<DialogDriver> question, wait;
      waitFor(
          [&] {
            question = waitForQuestion(kDisconnectQuestion, 0);
            if (!question) wait = waitForQuestion(kAnotherOperation, 0);
            return question || wait;
          },
          kWindowWait);
      if (wait) {
        shotOf(*wait, "disconnect-wait");
        wait->pressKey(VK_RETURN);
        if (!wait->waitUntilClosed()) return "the message to wait stayed open";
        if (attempt == 3) return "the program kept saying another operation runs";
        note("told to wait: the connect flow was still ending");
        continue;
      }
      if (!question) return "no disconnect question appeared";
      if (attempt == 1 && !shotName.empty()) shotOf(*question, shotName);
      if (!press(*question, "Sim")) return "the disconnect question stayed open";
      if (waitFor([&] { return logHas("Desconectando..."); }, 10000)) return "";
      return "the program did not begin to disconnect";
    }
  }

  // Killed once the tunnel's configuration is written and before WireGuard installs it (the
  // stand-in holds there), then started again: no tunnel, so the key must go.
  std::string killBeforeTheTunnelIsInstalled() {
    const std::string install = "wireguard.exe /installtunnelservice";
    const int installs = runsOf(install);
    holdTools("hold-before", install);
    markLog();
    if (std::string problem = chooseConnect(); !problem.empty()) return problem;
    if (std::string problem = chooseRouter(); !problem.empty()) return problem;
    if (!waitFor([&] { return runsOf(install) > installs; }, kConnectWait)) {
      return "the tunnel's installation never began";
    }
    if (tunnelConfiguration().empty()) return "no tunnel configuration was written";
    killProgram();
    releaseTools("hold-before");
    if (tunnelService() != ServiceAnswer::kNoSuchService)
      return "the tunnel was installed after all";
    note("killed with the configuration written and no tunnel installed");
    return startAgainWithNothingLeft();
  }

  // Connected, then killed in a disconnect once WireGuard has removed the service (the
  // stand-in holds right after) and before the program deleted the configuration.
  std::string killInTheMiddleOfADisconnect() {
    markLog();
    if (std::string problem = chooseConnect(); !problem.empty()) return problem;
    if (std::string problem = chooseRouter(); !problem.empty()) return problem;
    if (std::string problem = connect(); !problem.empty()) return problem;
    if (!waitForTooltip(kConnectedTooltip)) return "the tray did not show the connection";
    const std::string uninstall = "wireguard.exe /uninstalltunnelservice";
    const int uninstalls = runsOf(uninstall);
    holdTools("hold-after", uninstall);
    if (std::string problem = askToDisconnect(""); !problem.empty()) return problem;
    if (!waitFor(
            [&] {
              return runsOf(uninstall) > uninstalls &&
                     tunnelService() == ServiceAnswer::kNoSuchService;
            },
            kConnectWait)) {
      return "WireGuard was never asked to remove the tunnel";
    }
    killProgram();
    releaseTools("hold-after");
    if (tunnelConfiguration().empty()) return "the configuration was gone before the kill";
    note("killed with the service removed and the configuration still there");
    return startAgainWithNothingLeft();
  }

  // The program started again after a kill: its tray tells the real state (no tunnel), and
  // the first status pass deletes the configuration left without its tunnel.
  std::string startAgainWithNothingLeft() {
    markLog();
    if (std::string problem = start(); !problem.empty()) return problem;
    if (!waitForTooltip(kDisconnectedTooltip, kStatusPassWait)) {
      return "started again, the tray says \"" + trayTooltip() + "\"";
    }
    if (!waitFor([&] { return tunnelConfiguration().empty(); }, kStatusPassWait)) {
      return "started again, the configuration is still in " + tunnelConfiguration();
    }
    if (!logHas("configuração do túnel sem túnel instalado")) {
      return "the leftover configuration's removal is not in the log";
    }
    if (std::string left = leftBehind(); !left.empty()) return left;
    note("started again: disconnected, no tunnel, no configuration left");
    return "";
  }

  // Ends the program and everything it started (the elevated cmd.exe and the tools it
  // runs), all at once, as a power loss or Task Manager's "End process tree" would.
  void killProgram() {
    std::vector<DWORD> tree{pid_};
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
      std::vector<PROCESSENTRY32W> all;
      PROCESSENTRY32W entry{};
      entry.dwSize = sizeof entry;
      for (BOOL more = Process32FirstW(snapshot, &entry); more;
           more = Process32NextW(snapshot, &entry)) {
        all.push_back(entry);
      }
      CloseHandle(snapshot);
      for (size_t i = 0; i < tree.size(); ++i) {
        for (const PROCESSENTRY32W& p : all) {
          if (p.th32ParentProcessID == tree[i] && p.th32ProcessID != tree[i]) {
            tree.push_back(p.th32ProcessID);
          }
        }
      }
    }
    TerminateProcess(process_.get(), 9);
    for (size_t i = 1; i < tree.size(); ++i) {
      if (HANDLE child = OpenProcess(PROCESS_TERMINATE, FALSE, tree[i])) {
        TerminateProcess(child, 9);
        CloseHandle(child);
      }
    }
    WaitForSingleObject(process_.get(), kWindowWait);
    note(format("killed the program and %d process(es) it started",
                static_cast<int>(tree.size() - 1)));
  }

  std::string signOut() {
    if (settingsValue("backend_token").empty()) return "the settings hold no token to sign out of";
    if (std::string problem = chooseInMenu("", 0, kLogoutFromBottom); !problem.empty()) {
      return problem;
    }
    std::optional<DialogDriver> question = waitForQuestion(kLogoutQuestion);
    if (!question) return "no sign-out question appeared";
    shotOf(*question, "logout-question");
    if (!press(*question, "Sim")) return "the sign-out question stayed open";
    std::optional<DialogDriver> done = waitForQuestion(kLoggedOut);
    if (!done) return "no message said the account was signed out";
    shotOf(*done, "logout-done");
    done->pressKey(VK_RETURN);
    if (!done->waitUntilClosed()) return "the sign-out message stayed open";
    if (!settingsValue("backend_token").empty()) return "the settings still hold the token";
    if (std::string left = leftBehind(); !left.empty()) return left;
    note("the token is gone from the settings");
    return "";
  }

  std::string offer() {
    waitFor([this] { return updateOffers_ > 0; }, remainingUntilOffer());
    if (updateOffers_ == 0) return "no update was offered within 60 s of the start";
    return "";
  }

  std::string updateFromMenu() {
    // Without an offer the menu has no update line, and the second line is another one.
    if (updateOffers_ == 0) return "skipped: no update was offered";
    const int before = updateOffers_;
    if (std::string problem = chooseInMenu("tray-menu-update", kUpdateFromTop, 0);
        !problem.empty()) {
      return problem;
    }
    // The wait answers the offer "Mais tarde" and keeps its picture.
    if (!waitFor([&] { return updateOffers_ > before; }, kWindowWait)) {
      return "the menu's update item opened no question";
    }
    return "";
  }

  std::string quit() {
    if (std::string problem = chooseInMenu("", 0, kQuitFromBottom); !problem.empty()) {
      return problem;
    }
    std::optional<DialogDriver> question = waitForQuestion(kQuitQuestion);
    if (!question) return "no quit question appeared";
    shotOf(*question, "quit-question");
    if (!press(*question, "Sim")) return "the quit question stayed open";
    if (WaitForSingleObject(process_.get(), kWindowWait) != WAIT_OBJECT_0) {
      return "the program did not end";
    }
    return "";
  }

  // --- the tray menu ---

  // Opens the menu, saves its picture under `shotName` (none when empty) and chooses a line.
  std::string chooseInMenu(const std::string& shotName, int fromTop, int fromBottom) {
    HWND menu = openTrayMenu();
    if (menu == nullptr) return "the tray menu did not open";
    if (!shotName.empty()) shot(shotName, windowRect(menu));
    if (!chooseMenuLine(menu, fromTop, fromBottom)) return "the menu stayed open";
    return "";
  }

  // --- dialogs ---

  std::optional<DialogDriver> waitForDialogOf(const std::string& title, DWORD limit = kWindowWait) {
    std::optional<DialogDriver> found;
    waitFor(
        [&] {
          found = waitForDialog(title, 0, pid_);
          return found.has_value();
        },
        limit);
    return found;
  }

  // A dialog titled "Orvane Connect" whose first text begins with `text`.
  std::optional<DialogDriver> waitForQuestion(const std::string& text, DWORD limit = kWindowWait) {
    std::optional<DialogDriver> found;
    waitFor(
        [&] {
          for (HWND dialog : openDialogs(pid_)) {
            DialogDriver candidate(dialog);
            const std::vector<std::string> texts = candidate.texts();
            if (candidate.title() == kProductTitle && !texts.empty() &&
                texts.front().starts_with(text)) {
              found = candidate;
            }
          }
          return found.has_value();
        },
        limit);
    return found;
  }

  // Clicks the button with the mouse, as a person does; a click that came before the dialog
  // was ready to take it is made again by a message. True once the dialog has closed.
  static bool press(const DialogDriver& dialog, const std::string& label) {
    dialog.clickButtonWithMouse(label);
    if (dialog.waitUntilClosed(3000)) return true;
    dialog.clickButtonByMessage(label);
    return dialog.waitUntilClosed(5000);
  }

  // A message box of the program ("Orvane Connect"), when one shows: its picture is kept,
  // it is closed, and its text is returned.
  std::optional<std::string> messageShown() {
    for (HWND dialog : openDialogs(pid_)) {
      DialogDriver box(dialog);
      if (box.title() != kProductTitle) continue;
      shotOf(box, "message");
      std::string text;
      for (const std::string& line : box.texts()) text += line + " ";
      box.pressKey(VK_RETURN);
      box.waitUntilClosed();
      return "the program said: " + text;
    }
    return std::nullopt;
  }

  // The connect flow's failure box, when one shows: its picture is kept, it is closed, and
  // its text is returned.
  std::optional<std::string> failureShown() {
    std::optional<DialogDriver> failure = waitForDialog(kConnectFailedTitle, 0, pid_);
    if (!failure) return std::nullopt;
    shotOf(*failure, "connect-failure");
    std::string text;
    for (const std::string& line : failure->texts()) text += line + " ";
    failure->pressKey(VK_RETURN);
    return "the program reported: " + text;
  }

  // The update offer opens by itself once the first check has found a newer version, in the
  // middle of whatever the person does: it is answered "Mais tarde" whenever it shows.
  void answerUpdateOffer() {
    if (answeringOffer_ || pid_ == 0) return;
    std::optional<DialogDriver> offer = waitForDialog(kUpdateTitle, 0, pid_);
    if (!offer) return;
    answeringOffer_ = true;
    ++updateOffers_;
    shotOf(*offer, "update-offer");
    const std::vector<std::string> texts = offer->texts();
    if (!texts.empty()) note("offered: " + texts.front().substr(0, texts.front().find('\n')));
    press(*offer, "Mais tarde");
    answeringOffer_ = false;
  }

  DWORD remainingUntilOffer() const {
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - started_)
                           .count();
    return since >= kUpdateOfferWait ? 0 : static_cast<DWORD>(kUpdateOfferWait - since);
  }

  // Polls `condition` until it holds or `limit` has passed, answering the update offer
  // meanwhile.
  bool waitFor(const std::function<bool()>& condition, DWORD limit) {
    const ULONGLONG end = GetTickCount64() + limit;
    for (;;) {
      answerUpdateOffer();
      if (condition()) return true;
      if (GetTickCount64() >= end) return false;
      Sleep(100);
    }
  }

  // --- what the program wrote ---

  // In the lines written since the last markLog.
  bool logHas(const std::string& text) const {
    return readFile(log_).value.find(text, logFrom_) != std::string::npos;
  }
  void markLog() { logFrom_ = readFile(log_).value.size(); }
  // What the stand-ins for the system's tools and WireGuard were asked to do, one line a run
  // ("netsh interface ipv4 add address ...").
  static std::string doubleState(const std::string& name) {
    return environmentVariable("ORVANE_DOUBLE_DIR").value_or("") + "\\" + name;
  }
  bool toolsRan(const std::string& text) const { return runsOf(text) > 0; }
  int runsOf(const std::string& text) const {
    const std::string runs = readFile(doubleState("runs.txt")).value;
    int count = 0;
    for (size_t at = runs.find(text); at != std::string::npos; at = runs.find(text, at + 1)) {
      ++count;
    }
    return count;
  }
  // The stand-ins hold a run whose line begins with `line` (see tool_double_main.cpp).
  static void holdTools(const std::string& when, const std::string& line) {
    replaceFileContent(doubleState(when), line);
  }
  static void releaseTools(const std::string& when) { removeFile(doubleState(when)); }
  // A text member of the settings file ("" when absent; empty ones are left out).
  std::string settingsValue(const std::string& key) const {
    std::string value;
    const StringMember member{key, &value};
    decodeStringMembers(readFile(settings_).value, {&member, 1});
    return value;
  }
  static std::string systemFolder() {
    return environmentVariable("SystemRoot").value_or("C:\\windows") + "\\system32";
  }
  // The tunnel service as Windows' service manager knows it (the WireGuard stand-in
  // registers and runs a real one).
  static ServiceAnswer tunnelService() {
    return platformServiceManager().queryService("WireGuardTunnel$orvane").answer;
  }
  // What a disconnect must not leave on the PC: the tunnel's service, its address on the
  // interface, or the configuration that holds the private key (in the user's folder under
  // C:\ProgramData\WireGuard). Empty when nothing is left.
  std::string leftBehind() const {
    if (tunnelService() != ServiceAnswer::kNoSuchService)
      return "the tunnel service is still there";
    const std::string addresses = readFile(doubleState("addresses")).value;
    if (addresses.find_first_not_of(" \r\n") != std::string::npos) {
      return "the interface still has the address " + addresses;
    }
    if (std::string folder = tunnelConfiguration(); !folder.empty()) {
      return "the tunnel configuration is still in " + folder;
    }
    return "";
  }
  // The user's folder under C:\ProgramData\WireGuard that holds the tunnel's configuration,
  // or an empty text.
  static std::string tunnelConfiguration() {
    const std::string configs = "C:\\ProgramData\\WireGuard";
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(wide(configs + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return "";
    std::string left;
    do {
      const std::string folder = configs + "\\" + narrow(found.cFileName);
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
          fileExists(folder + "\\orvane.conf")) {
        left = folder;
      }
    } while (left.empty() && FindNextFileW(search, &found));
    FindClose(search);
    return left;
  }

  // --- the tray icon's tooltip ---

  // The tooltip shown for the icon while the pointer rests on it ("" when none shows). The
  // pointer is moved away first, so that the tooltip shows afresh with the text of now.
  std::string trayTooltip() {
    HWND icon = trayIconWindow();
    if (icon == nullptr) return "";
    SetCursorPos(600, 600);
    waitUntil([] { return visibleTooltip() == nullptr; }, 2000);
    const RECT r = windowRect(icon);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    waitUntil([] { return visibleTooltip() != nullptr; }, 5000);
    HWND tip = visibleTooltip();
    if (tip == nullptr) return "";
    wchar_t text[256] = {};
    SendMessageW(tip, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text));
    return narrow(text);
  }
  bool waitForTooltip(const std::string& expected, DWORD limit = kWindowWait) {
    return waitFor([&] { return trayTooltip() == expected; }, limit);
  }

  // --- pictures and the report ---

  void shot(const std::string& name, RECT area) {
    char number[8];
    std::snprintf(number, sizeof number, "%02d", ++shotCount_);
    const std::string file = shots_ + "\\" + number + "-" + name + ".png";
    if (saveScreenArea(area, file)) {
      shotNames_.push_back(lastPathElement(file));
    } else {
      note("no picture of " + name);
    }
  }
  void shotOf(const DialogDriver& dialog, const std::string& name) {
    shot(name, windowRect(dialog.hwnd()));
  }
  void note(const std::string& text) {
    if (!current_.note.empty()) current_.note += "; ";
    current_.note += text;
  }

  // Whether the later steps can run after this one failed.
  static constexpr bool kGoesOnAfterFailure = true;

  void step(const std::string& title, const std::function<std::string()>& body,
            bool goesOnAfterFailure = false) {
    current_ = StepResult{title};
    const int number = static_cast<int>(results_.size()) + 1;
    std::printf("[%d/%d] %s ...\n", number, stepCount(), title.c_str());
    std::fflush(stdout);
    const auto begun = std::chrono::steady_clock::now();
    // Each step builds on the one before: after a failure the rest is only listed.
    const std::string problem = canGoOn_ ? body() : "skipped after the failure above";
    current_.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    current_.ok = problem.empty();
    if (!current_.ok) {
      canGoOn_ = canGoOn_ && goesOnAfterFailure;
      note(problem);
    }
    std::printf("      %s (%.1f s)%s%s\n", current_.ok ? "ok" : "FAILED", current_.seconds,
                current_.note.empty() ? "" : ": ", current_.note.c_str());
    std::fflush(stdout);
    results_.push_back(current_);
  }

  int summary() const {
    int failed = 0;
    for (const StepResult& r : results_) failed += r.ok ? 0 : 1;
    const double total =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    std::printf("\nSummary: %d of %d steps done in %.0f s; the update was offered %d time(s).\n",
                static_cast<int>(results_.size()) - failed, static_cast<int>(results_.size()),
                total, updateOffers_);
    std::printf("Screenshots (%d):\n", static_cast<int>(shotNames_.size()));
    for (const std::string& name : shotNames_) std::printf("  %s\n", name.c_str());
    std::fflush(stdout);
    return failed;
  }

  int stepCount() const { return 10 + (offersUpdate_ ? 2 : 0) + (killsProgram_ ? 2 : 0); }

  bool offersUpdate_;
  bool killsProgram_;
  std::string program_, shots_, email_, password_;
  std::string log_, settings_;
  size_t logFrom_ = 0;
  UniqueHandle process_;
  DWORD pid_ = 0;
  std::string site_;
  std::chrono::steady_clock::time_point started_;
  int updateOffers_ = 0;
  bool answeringOffer_ = false;
  bool canGoOn_ = true;
  int shotCount_ = 0;
  std::vector<std::string> shotNames_;
  std::vector<StepResult> results_;
  StepResult current_;
};

}  // namespace
}  // namespace orvane

int wmain(int argc, wchar_t** argv) {
  const bool endToEndTest = argc > 1 && std::wstring(argv[1]) == L"--e2e";
  const int first = endToEndTest ? 2 : 1;
  if (argc - first != 4) {
    std::fprintf(stderr,
                 "usage: orvane_walkthrough.exe [--e2e] <program> <screenshot folder> "
                 "<e-mail> <password>\n");
    return 100;
  }
  using orvane::narrow;
  orvane::Walkthrough walkthrough(endToEndTest, narrow(argv[first]), narrow(argv[first + 1]),
                                  narrow(argv[first + 2]), narrow(argv[first + 3]));
  return walkthrough.run();
}
