// The tray panel: its four states with every detail line, and its buttons.
#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

#include "platform/fake/simulated_windows.h"
#include "platform/files.h"
#include "platform/process.h"
#include "screens/ui_panel.h"
#include "screens/ui_screens.h"
#include "tests/screens/keyboard.h"
#include "tests/screens/screen_fixture.h"
#include "tests/support/temp_dir.h"
#include "tunnel/wireguard.h"

namespace orvane {
namespace {

// The panel over a simulated Windows whose tunnel service the test installs.
class TrayPanel : public ScreenTest {
 protected:
  TrayPanel() { setWgConfigDir(wireguardDir.path()); }
  ~TrayPanel() override { setWgConfigDir(""); }

  void signIn(const std::string& site = "", const std::string& industrialIP = "") {
    Config c = loadConfig();
    c.BackendToken = "tok";
    c.ConnectedSite = site;
    c.IndustrialIP = industrialIP;
    saveConfig(c);
  }
  // The tunnel runs and reaches `network` (none when empty).
  void runTunnel(const std::string& network) {
    windows.installServiceNow("orvane", {"10.8.0.5"}, SimulatedWindows::ServiceState::kRunning);
    std::string allowed = "10.8.0.1/32" + (network.empty() ? "" : ", " + network);
    ASSERT_FALSE(createDirectories(wgUserConfigDir()));
    ASSERT_FALSE(replaceFileContent(wgConfigPath(),
                                    "[Interface]\r\nAddress = 10.8.0.5/24\r\n\r\n[Peer]\r\n"
                                    "AllowedIPs = " +
                                        allowed + "\r\n"));
  }

  // Actions the panel handed over, each after the panel had closed.
  void recordAction(const std::string& code) {
    std::lock_guard lock(mu);
    std::shared_ptr<uiDialog> open = uiCurrent();
    actions.push_back(code + (open && !open->done->isSet() ? " (painel aberto)" : ""));
    cv.notify_all();
  }
  std::vector<std::string> waitForActions(
      size_t count, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    std::unique_lock lock(mu);
    cv.wait_for(lock, limit, [&] { return actions.size() >= count; });
    return actions;
  }
  // The panel as the tray icon opens it, once the dialog before has let the window go: the
  // panel is refused while another dialog still holds the window, and a dialog's end lets
  // the window go a moment after its caller returns.
  void openPanel(const TrayPanelHooks& panelHooks) {
    uiWaitUntilNoDialog();
    showTrayPanel(panelHooks);
  }
  TrayPanelHooks hooks(bool trayShowsStopped = false) {
    return {[this](const std::string& code) { recordAction(code); }, nullptr,
            [trayShowsStopped] { return trayShowsStopped; }};
  }

  TempDir wireguardDir;
  SimulatedWindows windows;
  ScopedSeam<ProcessRunner> runnerSeam{replaceProcessRunner, windows};
  ScopedSeam<ServiceManager> servicesSeam{replaceServiceManager, windows};
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> actions;
};

const char* kPanel = "!!document.querySelector('.st-txt')";

// The buttons of the panel: "label→code" for every goAct caller, in page order.
nlohmann::json buttons() {
  return inPage(
      "[...document.querySelectorAll('[onclick^=goAct]')].map(function(b){"
      "var code=b.getAttribute('onclick').match(/goAct\\('(\\w+)'\\)/)[1];"
      "return b.textContent.trim()+'→'+code+(b.classList.contains('primary')?' primary':'')"
      "+(b.classList.contains('pdanger')?' danger':'');})");
}

TEST_F(TrayPanel, WithoutAnAccountItOffersToSignInWhateverTheTunnelDoes) {
  runTunnel("192.168.50.0/24");  // signed out with the tunnel still running
  Screen<void> screen([this] { openPanel(hooks()); });
  waitForPage(kPanel);
  expectWindow(u"Orvane Connect", 340, 495);
  EXPECT_TRUE(browser().topmost());
  EXPECT_EQ(inPage("document.querySelector('.dot').className"), "dot off");
  EXPECT_EQ(inPage("document.querySelector('.st-txt').textContent"), "Sem conta conectada");
  EXPECT_EQ(inPage("document.querySelector('.st-sub').textContent"),
            "Entre com sua conta Orvane para acessar seus roteadores.");
  EXPECT_EQ(buttons(),
            nlohmann::json({"Entrar na conta→login primary", "🌐Painel→panel", "ℹ️Sobre→about",
                            "⏻Fechar app→quit", "Diagnóstico→log"}));
  EXPECT_EQ(inPage("document.querySelector('.verline').textContent"),
            "Orvane Connect v2.2.1 · Diagnóstico");
  EXPECT_EQ(inPage("document.querySelector('.x').title"), "Fechar");
  expectFitsItsWindow();
  keepScreenshot("painel-sem-conta");
  ASSERT_FALSE(browser().click(".pbtn.primary"));
  screen.result();
  EXPECT_EQ(waitForActions(1), std::vector<std::string>{"login"});
}

TEST_F(TrayPanel, DisconnectedItOffersToConnect) {
  signIn("Fábrica Norte", "192.168.50.200");  // the tunnel is not running
  Screen<void> screen([this] { openPanel(hooks()); });
  waitForPage(kPanel);
  EXPECT_EQ(inPage("document.querySelector('.st-txt').textContent"), "Desconectado");
  EXPECT_EQ(inPage("document.querySelector('.st-sub').textContent"),
            "Clique em Conectar para acessar seu roteador.");
  EXPECT_EQ(buttons(),
            nlohmann::json({"Conectar→connect primary", "🌐Painel→panel", "ℹ️Sobre→about",
                            "👤Sair da conta→logout", "⏻Fechar app→quit", "Diagnóstico→log"}));
  expectFitsItsWindow();
  keepScreenshot("painel-desconectado");
  ASSERT_FALSE(browser().click(".diag"));
  screen.result();
  EXPECT_EQ(waitForActions(1), std::vector<std::string>{"log"});
}

TEST_F(TrayPanel, ConnectedItShowsTheRouterAndOneAddress) {
  struct Case {
    std::string shot, site, industrialIP, network, detail;
    std::vector<std::string> bold;
  } cases[] = {
      // The industrial IP wins over the network.
      {"painel-conectado-ip-industrial",
       "Fábrica Norte",
       "192.168.50.200",
       "192.168.50.0/24",
       "Roteador: Fábrica Norte\nIP industrial: 192.168.50.200",
       {"Fábrica Norte", "192.168.50.200"}},
      {"painel-conectado-rede",
       "Fábrica Norte",
       "",
       "192.168.50.0/24",
       "Roteador: Fábrica Norte\nRede acessível: 192.168.50.0/24",
       {"Fábrica Norte", "192.168.50.0/24"}},
      {"painel-conectado-so-roteador", "", "", "", "Roteador: Roteador", {"Roteador"}},
      // Written into the markup between fixed tags: the name's line break is a blank there.
      {"painel-conectado-valores-hostis",
       kHostile,
       "__ADDRESS__<i>",
       "",
       "Roteador: a < b & \"c\" 'd' \\ </script><b>negrito</b> segunda linha\n"
       "IP industrial: __ADDRESS__<i>",
       {kHostile, "__ADDRESS__<i>"}},
      {"painel-conectado-nome-longo",
       kLongName,
       "",
       "10.0.0.0/8",
       "Roteador: " + kLongName + "\nRede acessível: 10.0.0.0/8",
       {kLongName, "10.0.0.0/8"}},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    signIn(c.site, c.industrialIP);
    runTunnel(c.network);
    Screen<void> screen([this] { openPanel(hooks()); });
    waitForPage(kPanel);
    EXPECT_EQ(inPage("document.querySelector('.dot').className"), "dot on");
    EXPECT_EQ(inPage("document.querySelector('.st-txt').textContent"), "Conectado");
    EXPECT_EQ(inPage("document.querySelector('.st-sub').innerText"), c.detail);
    EXPECT_EQ(inPage("[...document.querySelectorAll('.st-sub b')].map(e=>e.textContent)"),
              nlohmann::json(c.bold));
    EXPECT_EQ(inPage("document.querySelectorAll('.st-sub *:not(b):not(br), .st-sub b *').length"),
              0);
    EXPECT_EQ(inPage("getComputedStyle(document.querySelector('.st-sub b')).userSelect"), "text");
    if (first) {
      EXPECT_EQ(buttons(),
                nlohmann::json({"Desconectar→disconnect danger", "⇄Trocar→switch", "🌐Painel→panel",
                                "ℹ️Sobre o Orvane Connect→about", "👤Sair da conta→logout",
                                "⏻Fechar app→quit", "Diagnóstico→log"}));
    }
    expectFitsItsWindow();
    keepScreenshot(c.shot);
    ASSERT_FALSE(browser().click(first ? ".pbtn.pdanger" : ".x"));
    screen.result();
    first = false;
  }
  EXPECT_EQ(waitForActions(1), std::vector<std::string>{"disconnect"});
}

// The tray shows the installed tunnel as stopped (three passes without it running): so does
// the panel, with the actions that connect again or remove it. While the tray still waits
// for it to start, the panel reads disconnected.
TEST_F(TrayPanel, StoppedItOffersToConnectAgainOrToRemoveTheTunnel) {
  signIn("Fábrica Norte", "192.168.50.200");
  windows.installServiceNow("orvane", {"10.8.0.5"}, SimulatedWindows::ServiceState::kStopped);
  {
    Screen<void> starting([this] { openPanel(hooks(false)); });
    waitForPage(kPanel);
    EXPECT_EQ(inPage("document.querySelector('.st-txt').textContent"), "Desconectado");
    ASSERT_FALSE(browser().click(".x"));
    starting.result();
  }
  Screen<void> screen([this] { openPanel(hooks(true)); });
  waitForPage(kPanel);
  EXPECT_EQ(inPage("document.querySelector('.dot').className"), "dot off");
  EXPECT_EQ(inPage("document.querySelector('.st-txt').textContent"), "Túnel parado");
  EXPECT_EQ(inPage("document.querySelector('.st-sub').textContent"),
            "O túnel está instalado, mas não está em execução. Conecte de novo ou desconecte "
            "para removê-lo.");
  EXPECT_EQ(buttons(),
            nlohmann::json({"Conectar→connect primary", "Desconectar→disconnect danger",
                            "🌐Painel→panel", "ℹ️Sobre→about", "👤Sair da conta→logout",
                            "⏻Fechar app→quit", "Diagnóstico→log"}));
  expectFitsItsWindow();
  keepScreenshot("painel-tunel-parado");
  ASSERT_FALSE(browser().click(".pbtn.pdanger"));
  screen.result();
  EXPECT_EQ(waitForActions(1), std::vector<std::string>{"disconnect"});
}

// Two clicks before the panel has closed (a double click): one action, one question.
TEST_F(TrayPanel, ADoubleClickRunsItsActionOnce) {
  signIn("Usina", "");
  runTunnel("");
  Screen<void> screen([this] { openPanel(hooks()); });
  waitForPage(kPanel);
  inPage(
      "(function(){var b=document.querySelector('.pbtn.pdanger');b.click();b.click();"
      "return true;})()");
  screen.result();
  EXPECT_EQ(waitForActions(1), std::vector<std::string>{"disconnect"});
  // A second "disconnect" would follow the first within milliseconds of the panel's end, long
  // before a new panel has been shown and clicked: the next action seen must be that click.
  Screen<void> next([this] { openPanel(hooks()); });
  waitForPage(kPanel);
  ASSERT_FALSE(browser().click("[onclick=\"goAct('quit')\"]"));
  next.result();
  EXPECT_EQ(waitForActions(2), (std::vector<std::string>{"disconnect", "quit"}));
}

TEST_F(TrayPanel, ButtonsCloseThePanelBeforeTheirAction) {
  // Every button passes its code the same way (the tests above read each one's code).
  signIn("Usina", "");
  runTunnel("");
  const std::vector<std::string> codes = {"switch", "quit"};
  for (const std::string& code : codes) {
    Screen<void> screen([this] { openPanel(hooks()); });
    waitForPage(kPanel);
    ASSERT_FALSE(browser().click("[onclick=\"goAct('" + code + "')\"]"));
    screen.result();
  }
  EXPECT_EQ(waitForActions(codes.size()), codes);
}

TEST_F(TrayPanel, ShowsNothingWhileAnotherDialogIsOpenAndStartsTheFocusWatcher) {
  Screen<void> message([] { showMsg("info", "Aberta", "outra janela"); });
  waitForPage("!!document.querySelector('.okbtn')");
  bool watched = false;
  showTrayPanel({[this](const std::string& code) { recordAction(code); },
                 [&watched](const uiHandle&) { watched = true; }});  // returns at once
  EXPECT_FALSE(watched);
  EXPECT_EQ(textOf("t"), "Aberta");
  ASSERT_FALSE(browser().click(".okbtn"));
  message.result();

  // Once open, the focus watcher gets the panel's handle on a task of its own.
  std::mutex watchMu;
  std::condition_variable watchCv;
  uiHandle seen;
  Screen<void> panel([&] {
    openPanel({nullptr, [&](const uiHandle& h) {
                 std::lock_guard lock(watchMu);
                 seen = h;
                 watchCv.notify_all();
               }});
  });
  waitForPage(kPanel);
  {
    std::unique_lock lock(watchMu);
    ASSERT_TRUE(
        watchCv.wait_for(lock, std::chrono::seconds(15), [&] { return seen.d != nullptr; }));
  }
  EXPECT_EQ(seen.d, uiCurrent());
  seen.Close();  // as the watcher does when the panel loses the focus
  panel.result();
}

// The panel with the keyboard alone: the state's main action has the keyboard, read out
// with the state; Tab reaches every button and "Diagnóstico"; Escape closes the panel and
// runs nothing.
TEST_F(TrayPanel, TheKeyboardAloneUsesThePanel) {
  struct Case {
    std::string state;
    std::vector<std::string> keys;
    std::string action;  // empty: none
  } cases[] = {
      {"no account", {"Enter"}, "login"},
      {"no account", {"Escape"}, ""},
      {"no account", {"Tab", "Tab", "Tab", "Tab", "Enter"}, "log"},
      {"disconnected", {"Space"}, "connect"},
      {"disconnected", {"Tab", "Escape"}, ""},
      {"stopped", {"Enter"}, "connect"},
      {"stopped", {"Tab", "Enter"}, "disconnect"},
      // Last: the tunnel, once running, stays.
      {"connected", {"Enter"}, "disconnect"},
      {"connected", {"Shift+Tab", "Space"}, ""},  // the close button
      {"connected", {"Tab", "Tab", "Tab", "Tab", "Enter"}, "logout"},
  };
  const std::map<std::string, std::vector<std::string>> stops = {
      {"no account",
       {"button Fechar", "button Entrar na conta", "button Painel", "button Sobre",
        "button Fechar app", "button Diagnóstico"}},
      {"connected",
       {"button Fechar", "button Desconectar", "button Trocar", "button Painel",
        "button Sobre o Orvane Connect", "button Sair da conta", "button Fechar app",
        "button Diagnóstico"}},
      {"disconnected",
       {"button Fechar", "button Conectar", "button Painel", "button Sobre", "button Sair da conta",
        "button Fechar app", "button Diagnóstico"}},
      {"stopped",
       {"button Fechar", "button Conectar", "button Desconectar", "button Painel", "button Sobre",
        "button Sair da conta", "button Fechar app", "button Diagnóstico"}},
  };
  const std::map<std::string, std::string> mainAction = {{"no account", "button Entrar na conta"},
                                                         {"connected", "button Desconectar"},
                                                         {"disconnected", "button Conectar"},
                                                         {"stopped", "button Conectar"}};
  std::set<std::string> checked;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state + ": " + c.keys.front() + " ... " + c.keys.back());
    if (c.state == "no account") {
      Config signedOut = loadConfig();
      signedOut.BackendToken.clear();
      saveConfig(signedOut);
    } else {
      signIn("Fábrica Norte", "192.168.50.200");
      if (c.state == "connected") runTunnel("192.168.50.0/24");
      if (c.state == "stopped") {
        windows.installServiceNow("orvane", {"10.8.0.5"}, SimulatedWindows::ServiceState::kStopped);
      }
    }
    const bool stopped = c.state == "stopped";
    Screen<void> screen([this, stopped] { openPanel(hooks(stopped)); });
    waitForPage(kPanel);
    EXPECT_EQ(initialFocus(), mainAction.at(c.state));
    if (checked.insert(c.state).second) {
      std::string headline = inPage("document.querySelector('.st-txt').textContent");
      std::string description = accessibleDescription(accessibleNodeOf("document.activeElement"));
      EXPECT_TRUE(description.starts_with(headline + " ")) << description;
      std::string name = "painel-teclado-" + c.state;
      std::replace(name.begin(), name.end(), ' ', '-');
      keepScreenshot(name);  // with the main action's focus ring
      expectReadableAndLegible(name);
      EXPECT_EQ(tabStops(), stops.at(c.state));
      pressKeys({"Tab", "Tab"});  // back to the main action
    }
    pressKeys(c.keys);
    screen.result();
    if (!c.action.empty()) {
      expected.push_back(c.action);
      EXPECT_EQ(waitForActions(expected.size()), expected);
    }
  }
  EXPECT_EQ(waitForActions(expected.size()), expected);
}

}  // namespace
}  // namespace orvane
