#include "tests/app/program_fixture.h"

#include <chrono>
#include <filesystem>
#include <iostream>

#include "app/connect_flow.h"
#include "app/tray_menu.h"
#include "assets/assets.h"
#include "core/paths.h"
#include "platform/files.h"
#include "tests/backend/test_server.h"
#include "tests/screens/browser.h"
#include "tunnel/wireguard.h"
#include "ui/ui.h"
#include "ui/window.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using RealClock = std::chrono::steady_clock;

constexpr auto kRealLimit = 60s;          // any wait of the test, on this loaded machine
constexpr auto kRestBetweenSteps = 25ms;  // no task of the program began or ended a wait

bool pageIs(const std::string& condition) {
  Result<nlohmann::json> value = browser().evaluate("!!(" + condition + ")");
  return value.ok() && value.value == true;
}

// A dialog was admitted but its window does not show yet: that takes no time on the clock.
bool dialogOnItsWay() {
  std::shared_ptr<uiDialog> current = uiCurrent();
  return current && !current->done->isSet() && !browser().visible();
}

}  // namespace

ProgramTest::ProgramTest() : transport_(replaceHttpTransport, transportUnderTest()) {}

void ProgramTest::TearDown() {
  if (HasFailure() && browser().visible()) std::cerr << "page: " << text("body") << "\n";
  if (std::shared_ptr<uiDialog> open = uiCurrent(); open && !open->done->isSet()) {
    ADD_FAILURE() << "a dialog was left open";
    uiCloseDialog(open);
  }
  pc.endProgram();
  if (flowRunning()) {
    // Its task sleeps on for good with the time stopped; the next test's program must not
    // find its busy flag taken.
    ADD_FAILURE() << "a connect, disconnect or sign-out was still running";
    releaseBusy();
  }
  EXPECT_TRUE(pc.dialogs.shown().empty()) << "a native dialog was shown beside the pages";
  EXPECT_EQ(pc.windows.scriptProblems(), std::vector<std::string>{});
  // The private key never reaches the log.
  for (const std::string& line : pc.logLines())
    EXPECT_EQ(line.find("PrivateKey"), std::string::npos);
  if (HasFailure()) {  // the program's own account of what happened
    for (const std::string& line : pc.logLines()) std::cerr << "log: " << line << "\n";
  }
}

Config ProgramTest::settings() const {
  Config c;
  c.APIURL = testServer().https();
  c.PanelURL = "https://painel.orvane.test";
  return c;
}

void ProgramTest::start(const Config& c) {
  pc.saveSettings(c);
  pc.startProgram();
  ASSERT_TRUE(passTimeUntil([this] { return tooltip() != kStartTooltip; })) << "no status pass";
}

bool ProgramTest::passTimeUntil(const std::function<bool()>& ready) {
  const auto giveUp = RealClock::now() + kRealLimit;
  while (RealClock::now() < giveUp) {
    if (ready()) return true;
    pc.clock.waitQuiet(kRestBetweenSteps, 2s);
    // The window's work takes no time on the clock: a page being shown is shown before the
    // time moves on (as it would be within the program's short waits).
    if (uiWindow() != nullptr) drainUIThread();
    if (ready()) return true;
    if (dialogOnItsWay()) continue;
    pc.clock.advanceToNextWake();
  }
  return ready();
}

bool ProgramTest::holdTimeUntil(const std::function<bool()>& ready) {
  const auto giveUp = RealClock::now() + kRealLimit;
  while (RealClock::now() < giveUp) {
    if (ready()) return true;
    pc.clock.waitQuiet(10ms, 100ms);  // only a pause: the time does not move
  }
  return ready();
}

bool ProgramTest::onPage(const std::string& condition) {
  // A page is there for a person once it has loaded: its buttons work only from then on.
  return browser().visible() && pageIs("document.readyState === 'complete' && (" + condition + ")");
}

bool ProgramTest::passTimeUntilPage(const std::string& condition) {
  return passTimeUntil([&] { return onPage(condition); });
}

std::string ProgramTest::text(const std::string& selector) {
  Result<nlohmann::json> value = browser().evaluate(
      "(document.querySelector(" + nlohmann::json(selector).dump() + ") || {}).textContent || ''");
  return value.ok() && value.value.is_string() ? value.value.get<std::string>() : "";
}

void ProgramTest::click(const std::string& selector) {
  Error err = browser().click(selector);
  EXPECT_FALSE(err) << selector << ": " << err.text();
}

void ProgramTest::typeInto(const std::string& selector, const std::string& typed) {
  browser().evaluate("document.querySelector(" + nlohmann::json(selector).dump() + ").focus()");
  Error err = browser().type(typed);
  EXPECT_FALSE(err) << err.text();
}

void ProgramTest::signIn(const std::string& account) {
  ASSERT_TRUE(passTimeUntilPage(page::kLogin)) << "no login page";
  typeInto("#email", account);
  typeInto("#pw", kPassword);
  click("#ok");
}

void ProgramTest::pickRouter(const std::string& id) {
  ASSERT_TRUE(passTimeUntilPage(page::kPicker)) << "no router picker";
  click("#list .card[data-id='" + id + "']");
  click("#ok");
}

std::vector<std::string> ProgramTest::successRows() {
  Result<nlohmann::json> rows = browser().evaluate(
      "Array.from(document.querySelectorAll('.row')).map(r => "
      "r.querySelector('.k').textContent + '=' + r.querySelector('.v').textContent)");
  std::vector<std::string> out;
  if (rows.ok() && rows.value.is_array()) {
    for (const auto& row : rows.value) out.push_back(row.get<std::string>());
  }
  return out;
}

void ProgramTest::watchProgressToSuccess(const std::string& site) {
  // The tunnel script waits in its first pause: step 1, and the hint to the Windows prompt.
  ASSERT_TRUE(holdTimeUntil([&] {
    return onPage(std::string(page::kProgress) +
                  " && document.querySelectorAll('#steps .step')[1].classList.contains('active')"
                  " && document.getElementById('uac').textContent.includes('UAC')");
  })) << "no progress at step 1: "
      << (browser().visible() ? text("body") : "no window");
  EXPECT_EQ(text("#site"), site);
  // Done, shown for 700 ms before the success screen.
  ASSERT_TRUE(passTimeUntil([&] { return pc.clock.sleepPending(700ms); }));
  EXPECT_TRUE(holdTimeUntil([&] {
    return onPage(
        "document.getElementById('title').textContent === 'Conectado!' && "
        "document.querySelectorAll('#steps .step.done').length === 4");
  })) << "the progress never showed its end";
  ASSERT_TRUE(passTimeUntilPage(page::kSuccess)) << "no success screen";
  EXPECT_EQ(text("#site"), site);
}

bool ProgramTest::windowHidden() {
  // And the flow that showed it has ended, as a person sees in the tray before clicking on.
  return passTimeUntil([] { return !browser().visible() && !flowRunning(); });
}

std::vector<std::string> ProgramTest::shownMenu() {
  std::vector<std::string> lines;
  for (const TrayMenuEntry& e : pc.tray.state().menu) {
    if (!e.visible) continue;
    lines.push_back(e.separator ? "-" : e.title + (e.enabled ? "" : " (x)"));
  }
  return lines;
}

std::string ProgramTest::tooltip() { return pc.tray.state().tooltip; }

bool ProgramTest::iconConnected() { return pc.tray.state().icon == iconOnICO(); }

bool ProgramTest::clickMenu(const std::string& title) {
  TrayItem item = pc.tray.findItem(title);
  EXPECT_TRUE(item) << "no item " << title;
  // A person clicks once the menu loop listens again (it drops clicks while busy).
  if (!passTimeUntil([&] { return pc.tray.waitUntilClickAwaited(0ms); })) return false;
  return pc.tray.clickItem(item);
}

void ProgramTest::openPanel(TrayButton button) {
  // Clicked once the last window has gone for good (the panel is never queued).
  uiWaitUntilNoDialog();
  pc.tray.clickIcon(button);
  EXPECT_EQ(pc.tray.menuOpens(), 0) << "the native menu opened beside the panel";
  ASSERT_TRUE(passTimeUntilPage(page::kPanel)) << "no tray panel";
}

void ProgramTest::failNextRequest(const std::string& spec) {
  HttpRequest set;
  set.method = "POST";
  set.url = testServer().https() + "/_dev/fault-next";
  set.body = spec;
  ASSERT_TRUE(httpSend({}, set).ok());
}

Config ProgramTest::storedSettings() { return loadConfig(); }

bool ProgramTest::hasServerToken(const Config& c) const {
  return c.BackendToken.starts_with("dev-");
}

bool ProgramTest::logHas(const std::string& line) { return logIndex(line) >= 0; }

int ProgramTest::logIndex(const std::string& line) {
  const std::vector<std::string> lines = pc.logLines();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == line) return static_cast<int>(i);
  }
  return -1;
}

void ProgramTest::expectNothingLeftBehind() {
  EXPECT_EQ(pc.windows.serviceState(std::string(kTunnelName)),
            SimulatedWindows::ServiceState::kAbsent);
  EXPECT_EQ(pc.windows.interfaceAddresses(std::string(kTunnelName)), std::vector<std::string>{});
  // The browser's profile and the window's icon file live there by design; no script.
  for (const auto& left : std::filesystem::directory_iterator(pc.temporaryFolder())) {
    EXPECT_NE(left.path().extension(), ".bat") << "left behind: " << left.path();
  }
  EXPECT_FALSE(fileExists(wgConfigPath())) << "the private key stayed on the PC";
}

int ProgramTest::prompts() { return static_cast<int>(pc.windows.elevations().size()); }

}  // namespace orvane
