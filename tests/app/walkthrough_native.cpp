// The walkthrough in the native build (scripts/run.sh --native): the whole program on the
// simulated PC against the development backend, every page in headless Chromium, used as a
// person would through the tray and the pages. It prints each step and keeps a picture of
// every page it meets at 100 % and 150 % in $ORVANE_SCREENSHOTS, with a contact sheet
// (index.html). Not a test: the test programs check all of this; this one shows it.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/app/program_fixture.h"
#include "tests/backend/test_server.h"
#include "tests/screens/browser.h"
#include "ui/ui.h"

namespace orvane {
namespace {

class Walkthrough : public ProgramTest {
 protected:
  void step(const std::string& what) {
    std::printf("[%d/%d] %s\n", ++steps_, kSteps, what.c_str());
    std::fflush(stdout);
  }
  // Waits for the page, keeps its picture and says which it was.
  void meet(const std::string& condition, const std::string& name) {
    ASSERT_TRUE(passTimeUntilPage(condition)) << "no page " << name;
    keepScreenshot(name);
    std::printf("      page: %s\n", name.c_str());
    std::fflush(stdout);
  }
  static constexpr int kSteps = 9;
  int steps_ = 0;
};

const char* kUpdatePrompt = "!!document.getElementById('later')";

TEST_F(Walkthrough, SignInChooseConnectDisconnectAndTheUpdate) {
  step("Start the program: the tray shows it disconnected");
  Config c = settings();
  c.PanelURL = testServer().https();  // the update manifest comes from the web panel's host
  start(c);
  std::printf("      tray: %s\n", tooltip().c_str());

  step("The update check, 15 s after the start, offers a newer version");
  meet(kUpdatePrompt, "01-update-offer");
  click("#later");
  ASSERT_TRUE(windowHidden());

  step("Open the tray panel and connect");
  openPanel();
  keepScreenshot("02-tray-panel");
  click("button.pbtn.primary");

  step("Sign in on the login page");
  meet(page::kLogin, "03-login");
  typeInto("#email", kDemoAccount);
  typeInto("#pw", kPassword);
  keepScreenshot("04-login-filled");
  click("#ok");
  // Signed in from the panel, the program opens the panel again: connect from there.
  if (passTimeUntil([&] { return onPage(page::kPanel) || onPage(page::kPicker); }) &&
      onPage(page::kPanel)) {
    keepScreenshot("05-tray-panel-signed-in");
    click("button.pbtn.primary");
  }

  step("Choose a router");
  meet(page::kPicker, "06-picker");
  click("#list .card[data-id='rt-001']");
  keepScreenshot("07-picker-chosen");
  click("#ok");

  step("Connect: the progress, then the success screen");
  meet(page::kProgress, "08-progress");
  meet(page::kSuccess, "09-success");
  click("button.primary");
  ASSERT_TRUE(windowHidden());
  std::printf("      tray: %s\n", tooltip().c_str());

  step("Open the tray panel while connected and disconnect");
  openPanel();
  keepScreenshot("10-tray-panel-connected");
  click("button.pbtn.pdanger");
  meet(page::kConfirm, "11-disconnect-question");
  click("#b");
  ASSERT_TRUE(passTimeUntil([&] { return tooltip() == "Orvane Connect — Desconectado"; }));
  std::printf("      tray: %s\n", tooltip().c_str());

  step("Open the update offer again from the tray menu, and the about box");
  ASSERT_TRUE(clickMenu("⬆ Atualizar para v2.3.0"));
  meet(kUpdatePrompt, "12-update-from-menu");
  click("#later");
  ASSERT_TRUE(windowHidden());
  ASSERT_TRUE(clickMenu("Sobre o Orvane Connect"));
  meet(page::kAbout, "13-about");
  uiCloseDialog(uiCurrent());
  ASSERT_TRUE(windowHidden());

  step("Quit from the tray menu");
  ASSERT_TRUE(clickMenu("Sair (desconecta a VPN)"));
  meet(page::kConfirm, "14-quit-question");
  click("#b");
  ASSERT_TRUE(passTimeUntil([&] { return pc.programEnded(); }));
  std::printf(
      "\nSummary: signed in as %s, connected to Fábrica Norte, disconnected, offered "
      "v2.3.0 twice, quit.\n",
      kDemoAccount);
}

}  // namespace
}  // namespace orvane
