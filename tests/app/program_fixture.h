#pragma once
// The whole program on the simulated PC, against the development backend, with its pages in
// the real headless Chromium, driven the way a person drives it: clicks on the tray's icon
// and menu, clicks and typing in the pages. The stepped clock moves only while the test
// waits for something, as time passes for a person who waits; every wait of the program
// (the status loop, the service wait, the scripts' pauses, the panel's focus watcher) is a
// wait on that clock.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/config.h"
#include "platform/http.h"
#include "tests/app/simulated_pc.h"
#include "tests/support/seams.h"

namespace orvane {

// What identifies each screen's page.
namespace page {
inline constexpr const char* kLogin = "!!document.getElementById('pw')";
inline constexpr const char* kPicker = "document.querySelectorAll('#list .card').length > 0";
inline constexpr const char* kProgress = "!!document.getElementById('steps')";
inline constexpr const char* kSuccess = "!!document.querySelector('.badge.ok')";
inline constexpr const char* kFailure = "!!document.getElementById('cd')";
inline constexpr const char* kConfirm = "!!document.querySelector('button#b.danger')";
inline constexpr const char* kMessage = "!!document.querySelector('.okbtn')";
inline constexpr const char* kEmptyAccount = "!!document.querySelector('.icon + .title')";
inline constexpr const char* kPanel = "!!document.querySelector('.st-txt')";
inline constexpr const char* kAbout = "!!document.getElementById('mid')";
}  // namespace page

// The development backend's accounts (one password for all).
inline constexpr const char* kDemoAccount = "demo@orvane.test";  // four routers
inline constexpr const char* kOneRouterAccount = "um.roteador@orvane.test";
inline constexpr const char* kNoRouterAccount = "sem.roteador@orvane.test";
inline constexpr const char* kPassword = "demo123";

class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest();
  void TearDown() override;

  // Settings pointing at the development backend; the web panel is a name nobody answers.
  Config settings() const;
  // Starts the program and lets its first status pass run.
  void start(const Config& c);

  // Lets the time pass, one wake-up after another, until `ready` holds (false after a
  // minute of real time). The tasks of the program get to rest between two steps.
  bool passTimeUntil(const std::function<bool()>& ready);
  // Waits with the time standing still (for what needs no time, only work).
  bool holdTimeUntil(const std::function<bool()>& ready);

  // --- pages ---
  // The dialog window shows and its page satisfies the script condition.
  bool onPage(const std::string& condition);
  bool passTimeUntilPage(const std::string& condition);
  std::string text(const std::string& selector);
  void click(const std::string& selector);
  void typeInto(const std::string& selector, const std::string& text);
  void signIn(const std::string& account);
  // Chooses the router with this id in the open picker.
  void pickRouter(const std::string& id);
  // The rows of the open success screen: "label=value" each.
  std::vector<std::string> successRows();
  // Passes through the progress screen to the success screen: step 1 with the permission
  // hint while the tunnel script runs, "Conectado!" with every step done, then success.
  void watchProgressToSuccess(const std::string& site);
  // The window has gone and no connect, disconnect or sign-out runs any more.
  bool windowHidden();

  // --- tray ---
  // The menu as a person would see it: visible lines, "-" for separators, " (x)" after a
  // disabled item.
  std::vector<std::string> shownMenu();
  std::string tooltip();
  bool iconConnected();
  // Clicks the item with this title; false when the menu loop did not take it.
  bool clickMenu(const std::string& title);
  // The panel as a left or right click on the icon opens it.
  void openPanel(TrayButton button = TrayButton::kLeft);

  // --- the backend and the system ---
  // The development backend answers its next request with these faults.
  void failNextRequest(const std::string& spec);
  // The loaded settings and the token as stored.
  Config storedSettings();
  bool hasServerToken(const Config& c) const;  // a token the development backend issued
  bool logHas(const std::string& line);
  int logIndex(const std::string& line);  // -1 when absent
  // No service, no address, no script, no tunnel configuration.
  void expectNothingLeftBehind();
  int prompts();  // elevation prompts so far

  SimulatedPC pc;
  ScopedSeam<HttpTransport> transport_;
};

}  // namespace orvane
