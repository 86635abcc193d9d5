// The WebView2 host component for real, under Wine, against the runtime double: dialogs
// through WebView2Loader.dll beside the executable and through the installed runtime found
// in the registry, every failure of the start, and a program of its own with no loader.
#include <gtest/gtest.h>
#include <windows.h>
// windows.h first: shlobj.h needs its types.
#include <shlobj.h>

#include <algorithm>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "platform/fake/fake_clock.h"
#include "platform/files.h"
#include "platform/win/handle.h"
#include "tests/support/seams.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/webview2_double.h"
#include "tests/win/process_harness.h"
#include "ui/host_testing.h"
#include "ui/ui.h"
#include "ui/win/webview2_api.h"
#include "ui/win/webview2_host.h"
#include "ui/window.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Scope = RegisteredRuntime::Scope;

constexpr char kBlankNavigation[] = "navigate scripts=14 <!doctype html><html><body></body></html>";

// Fixed places in this prefix's temporary folder: a library the host has loaded stays
// loaded, so each test run reuses its copies instead of leaving new ones behind.
std::string scratch(const std::string& name) {
  auto temporary = temporaryDirectory();
  EXPECT_TRUE(temporary.ok()) << temporary.err.text();
  return temporary.value + "\\orvane-webview2\\" + name;
}
std::string loaderFolder() { return scratch("loader"); }
std::string loaderCopy() { return loaderFolder() + "\\WebView2Loader.dll"; }
std::string noLoaderFolder() { return scratch("no-loader"); }

std::string knownFolder(int id) {
  wchar_t path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, id, nullptr, 0, path);
  return narrow(path);
}

// The user-data folder the host must give for a program of this file name.
std::string expectedUserData(const std::string& exeName) {
  return knownFolder(CSIDL_APPDATA) + "\\" + exeName;
}

uiOpts page(const std::string& html) {
  uiOpts o;
  o.title = "Orvane Connect";
  o.width = 380;
  o.height = 300;
  o.html = html;
  return o;
}

// Runs `fn` on the UI thread and returns its result, once everything queued before it ran.
template <class T>
T onUIThread(std::function<T()> fn) {
  auto done = std::make_shared<std::promise<T>>();
  std::future<T> result = done->get_future();
  uiWindow()->dispatch([fn, done] { done->set_value(fn()); });
  if (result.wait_for(20s) != std::future_status::ready) throw std::runtime_error("UI stuck");
  return result.get();
}

int indexOf(const std::vector<std::string>& lines, const std::string& prefix) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(prefix, 0) == 0) return int(i);
  }
  return -1;
}

// The value of "name=" in a record: up to the next " word=", so paths may hold blanks.
std::string field(const std::string& line, const std::string& name) {
  size_t at = line.find(" " + name + "=");
  if (at == std::string::npos) return "";
  size_t start = at + name.size() + 2;
  size_t end = start;
  while ((end = line.find(' ', end + 1)) != std::string::npos) {
    size_t equals = line.find('=', end);
    size_t nextBlank = line.find(' ', end + 1);
    if (equals != std::string::npos && equals < nextBlank && equals > end + 1) break;
  }
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

class WebView2HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    uiResetForTests([] {});
    placeLibrary(builtDoublePath(), loaderCopy());
    createDirectories(noLoaderFolder());
  }
  void TearDown() override { endHost(); }

  void useHost(const std::string& loaderDirectory) {
    endHost();
    host_ = makeWebView2Host(loaderDirectory);
    replaceHostWindow(host_.get());
  }

  // Ends the dialogs and the UI thread; the window is destroyed as the program never does.
  void endHost() {
    if (!host_) return;
    uiCloseDialog(uiCurrent());
    HostWindow* host = host_.get();
    uiResetForTests([host] {
      auto window = HWND(host->nativeHandle());
      host->dispatch([window] { DestroyWindow(window); });
    });
    replaceHostWindow(nullptr);
    host_.reset();
  }

  HWND window() { return HWND(uiWindow()->nativeHandle()); }

  std::unique_ptr<HostWindow> host_;
};

TEST_F(WebView2HostTest, ShowsDialogsThroughTheLoaderBesideTheExecutable) {
  WebView2Double runtime(loaderCopy());
  runtime.command("reset");
  useHost(loaderFolder());
  EXPECT_TRUE(uiAvailable());

  std::mutex mu;
  std::vector<std::string> login;
  DWORD handlerThread = 0;
  uiOpts first = page("<p>Entrar</p>");
  first.binds = [&](const uiHandle& h) {
    return uiHandlers{
        {"goLogin", uiAction2([&](const std::string& email, const std::string& password) {
           std::lock_guard lock(mu);
           login = {email, password};
           handlerThread = GetCurrentThreadId();
         })},
        {"goClose", uiAction([h] { h.Close(); })}};
  };
  Result<uiHandle> opened = runUIAsync(first);
  ASSERT_FALSE(opened.err) << opened.err.text();
  ASSERT_TRUE(runtime.waitFor("navigate ", 2));  // the blank page, then the dialog's
  onUIThread<bool>([] { return true; });         // the show step has run

  // Created on the UI thread, in a single-threaded apartment, with the program's folder.
  std::vector<std::string> log = runtime.records();
  int environment = indexOf(log, "environment ");
  ASSERT_GE(environment, 0);
  const std::string& created = log[environment];
  EXPECT_EQ(field(created, "entry"), "loader");
  EXPECT_EQ(field(created, "browserFolder"), "null");
  EXPECT_EQ(field(created, "userData"), expectedUserData("orvane_win_tests.exe"));
  EXPECT_EQ(field(created, "apartment"), "sta");
  std::string uiThread = field(created, "thread");
  EXPECT_EQ(std::to_string(onUIThread<DWORD>([] { return GetCurrentThreadId(); })), uiThread);
  int controller = indexOf(log, "controller ");
  ASSERT_GT(controller, environment);
  EXPECT_EQ(field(log[controller], "parent"),
            std::to_string(reinterpret_cast<uintptr_t>(window())));
  EXPECT_EQ(field(log[controller], "windowThread"), uiThread);
  EXPECT_GE(indexOf(log, "devTools 0"), 0);
  EXPECT_GE(indexOf(log, "contextMenus 0"), 0);

  // Every binding registered, and its registration completed, before the first page.
  EXPECT_EQ(runtime.recordsStartingWith("addScript ").size(), 14u);
  std::vector<std::string> pages = runtime.recordsStartingWith("navigate ");
  EXPECT_EQ(pages[0], kBlankNavigation);
  EXPECT_EQ(pages[1], "navigate scripts=14 " + uiBuildDocument(first.html));
  EXPECT_FALSE(IsWindowVisible(window()));  // until its page has loaded
  wchar_t title[64] = {};
  GetWindowTextW(window(), title, 64);
  EXPECT_EQ(std::wstring(title), L"Orvane Connect");

  // The page loads and measures itself (the window is fitted to it); a script, held back
  // until then, runs; a binding is called from the page.
  runtime.command("call __uiMeasure [520,1]");
  ASSERT_TRUE(runtime.waitFor("message "));
  onUIThread<bool>([] { return true; });  // handled there
  EXPECT_TRUE(IsWindowVisible(window()));
  opened.value.Eval("document.body.dataset.pronto='1'");
  EXPECT_TRUE(runtime.waitFor("executeScript document.body.dataset.pronto='1'"));
  runtime.command(R"(call goLogin ["ana@example.com","segredo ç"])");
  ASSERT_TRUE(runtime.waitFor("message ", 2));
  onUIThread<bool>([] { return true; });
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(login, (std::vector<std::string>{"ana@example.com", "segredo ç"}));
    EXPECT_EQ(std::to_string(handlerThread), uiThread);
  }
  RECT client = onUIThread<RECT>([this] {
    RECT r{};
    GetClientRect(window(), &r);
    return r;
  });
  EXPECT_EQ(client.bottom, 520);  // at 96 DPI under Wine
  std::vector<std::string> bounds = runtime.recordsStartingWith("bounds ");
  ASSERT_FALSE(bounds.empty());
  EXPECT_EQ(bounds.back(), "bounds 0 0 " + std::to_string(client.right) + " 520");
  HWND view = FindWindowExW(window(), nullptr, L"OrvaneWebView2DoubleView", nullptr);
  ASSERT_NE(view, nullptr);
  RECT viewRect{};
  GetClientRect(view, &viewRect);
  EXPECT_EQ(viewRect.right, client.right);
  EXPECT_EQ(viewRect.bottom, client.bottom);

  // The close message ends the dialog; the window stays, hidden and blank.
  PostMessageW(window(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(opened.value.Done()->waitFor(20s));
  ASSERT_TRUE(runtime.waitFor("navigate ", 3));
  onUIThread<bool>([] { return true; });
  EXPECT_EQ(runtime.recordsStartingWith("navigate ").back(), kBlankNavigation);
  EXPECT_TRUE(IsWindow(window()));
  EXPECT_FALSE(IsWindowVisible(window()));

  // A second dialog in the same window, closed from its page.
  uiOpts second = page("<p>Segundo</p>");
  second.binds = [](const uiHandle& h) {
    return uiHandlers{{"goClose", uiAction([h] { h.Close(); })}};
  };
  Result<uiHandle> again = runUIAsync(second);
  ASSERT_FALSE(again.err);
  ASSERT_TRUE(runtime.waitFor("navigate ", 4));
  EXPECT_EQ(runtime.recordsStartingWith("navigate ").back(),
            "navigate scripts=14 " + uiBuildDocument(second.html));
  runtime.command("call goClose []");
  EXPECT_TRUE(again.value.Done()->waitFor(20s));
  EXPECT_TRUE(runtime.recordsStartingWith("binding-missing").empty());
  EXPECT_EQ(runtime.recordsStartingWith("environment ").size(), 1u);  // one window, one control
  EXPECT_TRUE(runtime.recordsStartingWith("close").empty());

  // Were the window ever destroyed, everything would be let go.
  endHost();
  EXPECT_GE(indexOf(runtime.records(), "close"), 0);
  EXPECT_EQ(runtime.liveObjects(), 0);
  EXPECT_EQ(runtime.leakedHandlers(), 0);
  EXPECT_TRUE(runtime.recordsStartingWith("fault").empty());
}

// The keyboard goes to the page when a dialog shows and whenever its window is activated
// again; and the window stays on the program's own pages: a navigation the page starts, a
// new window, a drop from outside and a message from another document change nothing.
TEST_F(WebView2HostTest, ThePageGetsTheKeyboardAndTheWindowStaysOnItsOwnPages) {
  WebView2Double runtime(loaderCopy());
  runtime.command("reset");
  useHost(loaderFolder());
  std::mutex mu;
  std::vector<std::string> calls;
  uiOpts o = page("<p>Cancelar?</p>");
  o.binds = [&](const uiHandle& h) {
    return uiHandlers{{"goCancel", uiAction([&, h] {
                         {
                           std::lock_guard lock(mu);
                           calls.push_back("goCancel");
                         }
                         h.Close();
                       })}};
  };
  Result<uiHandle> opened = runUIAsync(o);
  ASSERT_FALSE(opened.err) << opened.err.text();
  ASSERT_TRUE(runtime.waitFor("navigation committed data:text/html", 2));
  onUIThread<bool>([] { return true; });  // the show step has run
  auto focusMoves = [&runtime] { return runtime.recordsStartingWith("moveFocus ").size(); };

  std::vector<std::string> log = runtime.records();
  EXPECT_GE(indexOf(log, "allowExternalDrop 0"), 0);
  EXPECT_GE(indexOf(log, "navigationStarting add"), 0);
  EXPECT_GE(indexOf(log, "newWindowRequested add"), 0);
  // The show step gives the page the keyboard, with the programmatic reason.
  int shown = indexOf(log, "navigate scripts=14 " + uiBuildDocument(o.html));
  ASSERT_GE(shown, 0);
  std::vector<std::string> afterShow(log.begin() + shown, log.end());
  EXPECT_GE(indexOf(afterShow, "moveFocus 0"), 0);
  EXPECT_EQ(runtime.recordsStartingWith("moveFocus ").size(),
            runtime.recordsStartingWith("moveFocus 0").size());

  // Another window takes the foreground, then the dialog's window comes back: the page has
  // the keyboard again.
  HWND other = onUIThread<HWND>([] {
    return CreateWindowExW(0, L"STATIC", L"outra janela", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                           200, 100, nullptr, nullptr, nullptr, nullptr);
  });
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(onUIThread<bool>([other] { return SetForegroundWindow(other) != FALSE; }));
  EXPECT_EQ(onUIThread<HWND>([] { return GetForegroundWindow(); }), other);
  const size_t before = focusMoves();
  EXPECT_TRUE(onUIThread<bool>([this] { return SetForegroundWindow(window()) != FALSE; }));
  EXPECT_EQ(onUIThread<HWND>([] { return GetForegroundWindow(); }), window());
  EXPECT_GT(focusMoves(), before);
  onUIThread<bool>([other] { return DestroyWindow(other) != FALSE; });

  // Anything but the program's own documents is refused, and the page stays.
  const std::string foreign[] = {"https://example.com/", "file:///C:/Users/ana/evil.html",
                                 "about:blank", "data:text/html,<script>goCancel()</script>"};
  for (const std::string& address : foreign) {
    SCOPED_TRACE(address);
    runtime.command("page-navigate " + address);
    EXPECT_TRUE(runtime.waitFor("navigation cancelled " + address));
    runtime.command("new-window " + address);
    EXPECT_TRUE(runtime.waitFor("new-window " + address + " refused"));
    runtime.command("external-drop " + address);
    EXPECT_TRUE(runtime.waitFor("drop " + address));
  }
  EXPECT_EQ(runtime.recordsStartingWith("navigation committed").size(), 2u);
  EXPECT_TRUE(runtime.recordsStartingWith("new-window").size() == 4u &&
              runtime.recordsStartingWith("drop").size() == 4u);
  for (const std::string& line : runtime.recordsStartingWith("drop ")) {
    EXPECT_TRUE(line.ends_with(" refused")) << line;
  }

  // A message from another document reaches no handler; one from the page does.
  runtime.command("call-from file:///C:/Users/ana/evil.html goCancel []");
  ASSERT_TRUE(runtime.waitFor("message ", 1));
  onUIThread<bool>([] { return true; });
  {
    std::lock_guard lock(mu);
    EXPECT_TRUE(calls.empty());
  }
  EXPECT_FALSE(opened.value.Done()->isSet());
  runtime.command("call goCancel []");
  EXPECT_TRUE(opened.value.Done()->waitFor(20s));
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(calls, std::vector<std::string>{"goCancel"});
  }
  // The blank page after the dialog is the program's own again.
  EXPECT_TRUE(runtime.waitFor("navigation committed data:text/html", 3));

  endHost();
  EXPECT_EQ(runtime.liveObjects(), 0);
  EXPECT_EQ(runtime.leakedHandlers(), 0);
  EXPECT_TRUE(runtime.recordsStartingWith("fault").empty());
}

TEST_F(WebView2HostTest, APageOverTheControlsLimitIsRefusedWithAClearError) {
  WebView2Double runtime(loaderCopy());
  runtime.command("reset");
  useHost(loaderFolder());
  // NavigateToString takes 2 MiB of UTF-16: 1,048,576 characters.
  const size_t limit = webview2::kMaxNavigateToStringBytes / sizeof(char16_t);
  const size_t frame = uiBuildDocument("<p></p>").size();
  Result<uiHandle> refused = runUIAsync(page("<p>" + std::string(limit - frame + 1, 'x') + "</p>"));
  EXPECT_TRUE(refused.err.is(errUIPageTooLarge));
  EXPECT_EQ(refused.err.text(), "página grande demais para a janela");
  EXPECT_EQ(refused.value.d, nullptr);
  // "ç" is one UTF-16 unit but two UTF-8 bytes: the limit counts the control's units.
  Result<uiHandle> fits = runUIAsync(page("<p>" + std::string(limit - frame - 1, 'x') + "ç</p>"));
  ASSERT_FALSE(fits.err) << fits.err.text();
  ASSERT_TRUE(runtime.waitFor("navigate ", 2));
  EXPECT_EQ(runtime.recordsStartingWith("navigate ")[1].size(),
            std::string("navigate scripts=14 ").size() + limit + 1);
  EXPECT_TRUE(runtime.recordsStartingWith("navigate refused").empty());
  fits.value.Close();
}

struct StartFailure {
  const char* what;
  const char* command;
  const char* heldRecord;  // the start waits on this until the limit passes
};

const StartFailure kStartFailures[] = {
    {"the loader's call fails", "step environment fail 0x80070002", nullptr},
    {"the environment completes with an error", "step environment error 0x80004005", nullptr},
    {"the environment never comes", "step environment hold", "held environment"},
    {"creating the controller fails", "step controller fail 0x80070057", nullptr},
    {"the controller completes with an error", "step controller error 0x8007000E", nullptr},
    {"the controller never comes", "step controller hold", "held controller"},
    {"get_CoreWebView2 fails", "step coreWebView2 fail 0x8000FFFF", nullptr},
    {"the settings cannot be read", "step settings fail 0x80004005", nullptr},
    {"dev tools cannot be turned off", "step devTools fail 0x80004005", nullptr},
    {"add_WebMessageReceived fails", "step webMessageReceived fail 0x80004005", nullptr},
    {"a binding script is refused", "step addScript fail 0x80070057", nullptr},
    {"a binding's registration fails", "step addScript error 0x80004005", nullptr},
    {"a binding's registration never completes", "step addScript hold", "held addScript"},
};

TEST_F(WebView2HostTest, EveryFailureOfTheStartEndsUnavailableWithNothingLeft) {
  WebView2Double runtime(loaderCopy());
  FakeClock fakeClock;
  ScopedSeam<Clock> clockSeam(replaceClock, fakeClock);
  for (const StartFailure& failure : kStartFailures) {
    SCOPED_TRACE(failure.what);
    runtime.command("reset");
    runtime.command(failure.command);
    useHost(loaderFolder());
    Result<uiHandle> opened;
    std::thread firstRequest([&opened] { opened = runUIAsync(page("<p>oi</p>")); });
    if (failure.heldRecord != nullptr) {
      EXPECT_TRUE(runtime.waitFor(failure.heldRecord));
      fakeClock.advance(kWebView2StartLimit + 1s);
    }
    firstRequest.join();
    EXPECT_TRUE(opened.err.is(errUIUnavailable)) << opened.err.text();
    EXPECT_TRUE(runUIAsync(page("<p>de novo</p>")).err.is(errUIUnavailable));
    EXPECT_EQ(runtime.recordsStartingWith("environment ").size(), 1u);  // never retried
    EXPECT_TRUE(runtime.recordsStartingWith("navigate").empty());
    EXPECT_EQ(FindWindowW(L"OrvaneConnectDialog", nullptr), nullptr);
    runtime.command("drop");  // what the runtime still held
    EXPECT_EQ(runtime.liveObjects(), 0);
    EXPECT_EQ(runtime.leakedHandlers(), 0);
    EXPECT_TRUE(runtime.recordsStartingWith("fault").empty());
    endHost();
  }
}

// A runtime as a test registers it: where its client library goes and what lies there.
struct RuntimeCase {
  const char* what;
  Scope scope;
  const char* version;
  bool withLocation;          // else the standard folder of its scope
  const char* library;        // "double", "empty" or "none"
  const char* doubleCommand;  // for the double before the start, or null
  bool available;             // uiAvailable's answer
  bool shows;                 // a dialog opens
};

const RuntimeCase kRuntimes[] = {
    {"for the machine", Scope::kMachine, "121.0.2277.83", true, "double", nullptr, true, true},
    {"for the user, in the standard folder", Scope::kUser, "121.0.2277.84", false, "double",
     nullptr, true, true},
    {"version 0.0.0.0", Scope::kMachine, "0.0.0.0", true, "double", nullptr, false, false},
    {"an empty version", Scope::kUser, "", true, "none", nullptr, false, false},
    {"its client library missing", Scope::kMachine, "121.0.2277.85", true, "none", nullptr, false,
     false},
    {"a client library without the export", Scope::kUser, "121.0.2277.86", true, "empty", nullptr,
     true, false},
    {"a client library that fails", Scope::kMachine, "121.0.2277.87", true, "double",
     "step environment fail 0x80004005", true, false},
};

TEST_F(WebView2HostTest, WithoutALoaderTheRuntimeRegisteredForTheMachineOrTheUserIsUsed) {
  useHost(noLoaderFolder());
  EXPECT_FALSE(uiAvailable());  // nothing registered
  EXPECT_TRUE(runUIAsync(page("<p/>")).err.is(errUIUnavailable));

  for (const RuntimeCase& c : kRuntimes) {
    SCOPED_TRACE(c.what);
    std::string location =
        c.withLocation ? scratch("runtime")
        : c.scope == Scope::kUser
            ? knownFolder(CSIDL_LOCAL_APPDATA) + "\\Microsoft\\EdgeWebView\\Application"
            : knownFolder(CSIDL_PROGRAM_FILESX86) + "\\Microsoft\\EdgeWebView\\Application";
    std::string library = clientLibraryPath(location, c.version);
    if (std::string(c.library) != "none") {
      placeLibrary(std::string(c.library) == "double" ? builtDoublePath() : builtEmptyLibraryPath(),
                   library);
    }
    RegisteredRuntime registered(c.scope, c.version, c.withLocation ? location : "");
    std::unique_ptr<WebView2Double> runtime;
    if (std::string(c.library) == "double") {
      runtime = std::make_unique<WebView2Double>(library);
      runtime->command("reset");
      if (c.doubleCommand != nullptr) runtime->command(c.doubleCommand);
    }
    useHost(noLoaderFolder());
    EXPECT_EQ(uiAvailable(), c.available);
    uiOpts o = page("<p>pelo runtime</p>");
    o.binds = [](const uiHandle& h) {
      return uiHandlers{{"goClose", uiAction([h] { h.Close(); })}};
    };
    Result<uiHandle> opened = runUIAsync(o);
    EXPECT_EQ(!opened.err, c.shows) << opened.err.text();
    if (c.shows && !opened.err) {
      ASSERT_TRUE(runtime->waitFor("navigate ", 2));
      std::string created = runtime->recordsStartingWith("environment ").at(0);
      EXPECT_EQ(field(created, "entry"), "client");
      EXPECT_EQ(field(created, "flag"), "1");
      EXPECT_EQ(field(created, "kind"), "0");
      EXPECT_EQ(field(created, "browserFolder"), location + "\\" + c.version);
      EXPECT_EQ(field(created, "userData"), expectedUserData("orvane_win_tests.exe"));
      runtime->command("call goClose []");
      EXPECT_TRUE(opened.value.Done()->waitFor(20s));
    }
    endHost();
    if (runtime) {
      runtime->command("drop");
      EXPECT_EQ(runtime->liveObjects(), 0);
      EXPECT_EQ(runtime->leakedHandlers(), 0);
    }
  }
}

TEST_F(WebView2HostTest, TheLoaderBesideTheExecutableComesFirst) {
  std::string location = scratch("runtime");
  placeLibrary(builtDoublePath(), clientLibraryPath(location, "121.0.2277.88"));
  RegisteredRuntime registered(Scope::kUser, "121.0.2277.88", location);
  WebView2Double loader(loaderCopy());
  loader.command("reset");
  useHost(loaderFolder());
  EXPECT_TRUE(uiAvailable());
  EXPECT_EQ(loader.recordsStartingWith("version browserFolder=null").size(), 1u);
  Result<uiHandle> opened = runUIAsync(page("<p>pelo loader</p>"));
  ASSERT_FALSE(opened.err);
  ASSERT_TRUE(loader.waitFor("navigate ", 2));
  EXPECT_EQ(field(loader.recordsStartingWith("environment ").at(0), "entry"), "loader");
  opened.value.Close();
  endHost();

  // The loader's own answer counts: a loader that finds no runtime means none.
  loader.command("step version fail 0x80070002");
  useHost(loaderFolder());
  EXPECT_FALSE(uiAvailable());
}

// The text of a file the double writes, split into lines.
std::vector<std::string> lines(const std::string& path) {
  std::vector<std::string> out;
  Result<std::string> text = readFile(path);
  size_t start = 0;
  while (start < text.value.size()) {
    size_t end = text.value.find('\n', start);
    if (end == std::string::npos) end = text.value.size();
    out.push_back(text.value.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The double's message window in the process `id`.
HWND doubleWindowOf(DWORD id) {
  for (HWND w = FindWindowExW(HWND_MESSAGE, nullptr, L"OrvaneWebView2Double", nullptr);
       w != nullptr; w = FindWindowExW(HWND_MESSAGE, w, L"OrvaneWebView2Double", nullptr)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == id) return w;
  }
  return nullptr;
}

TEST_F(WebView2HostTest, AProgramWithoutALoaderShowsItsPageThroughTheRegisteredRuntime) {
  const std::string version = "121.0.2277.90";
  std::string location = scratch("probe-runtime");
  placeLibrary(builtDoublePath(), clientLibraryPath(location, version));
  TempDir files;
  const wchar_t kEvent[] = L"Local\\OrvaneWebView2DoubleProbe";
  UniqueHandle recorded(CreateEventW(nullptr, FALSE, FALSE, kEvent));
  std::map<std::string, std::string> environment = {
      {"ORVANE_WEBVIEW2_DOUBLE", files.path()}, {"ORVANE_WEBVIEW2_DOUBLE_EVENT", narrow(kEvent)}};
  {
    // No runtime: unavailable, and the program says so at once.
    auto probe = startProgram("orvane_dialog_probe.exe", {}, environment);
    EXPECT_EQ(waitForExit(probe, 20000), std::optional<DWORD>(2));
  }
  RegisteredRuntime registered(Scope::kUser, version, location);
  auto probe = startProgram("orvane_dialog_probe.exe", {}, environment);
  std::string record = files.file("record.txt");
  auto shown = [&record] {
    std::vector<std::string> log = lines(record);
    return std::count_if(log.begin(), log.end(), [](const std::string& line) {
             return line.rfind("navigate ", 0) == 0;
           }) >= 2;
  };
  while (!shown()) {
    ASSERT_EQ(WaitForSingleObject(recorded.get(), 20000), WAIT_OBJECT_0) << "no page shown";
  }
  HWND control = doubleWindowOf(probe.id);
  ASSERT_NE(control, nullptr);
  std::string command = "call goClose []";
  COPYDATASTRUCT data{0, DWORD(command.size()), command.data()};
  SendMessageW(control, WM_COPYDATA, 0, LPARAM(&data));
  EXPECT_EQ(waitForExit(probe, 20000), std::optional<DWORD>(0));

  std::vector<std::string> log = lines(record);
  int created = indexOf(log, "environment ");
  ASSERT_GE(created, 0);
  EXPECT_EQ(field(log[created], "entry"), "client");
  EXPECT_EQ(field(log[created], "browserFolder"), location + "\\" + version);
  EXPECT_EQ(field(log[created], "userData"), expectedUserData("orvane_dialog_probe.exe"));
  EXPECT_GE(indexOf(log, "navigate scripts=14 <!doctype html><html><head><meta charset"), 0);
  EXPECT_GE(indexOf(log, R"(message ["goClose",[]])"), 0);
}

}  // namespace
}  // namespace orvane
