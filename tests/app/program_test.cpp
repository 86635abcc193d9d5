// The whole program end to end on the simulated PC: connect, copy, disconnect, sign out and
// quit through the tray menu and the tray panel, every failure code, the token's renewal,
// the accounts without routers and with one. After each scenario nothing is left on the
// PC unless the program is meant to leave it, and the settings hold exactly what they
// should.
#include <gtest/gtest.h>

#include "app/connect_flow.h"
#include "core/paths.h"
#include "platform/files.h"
#include "tests/app/program_fixture.h"
#include "tests/screens/browser.h"
#include "tunnel/tunnel_install.h"
#include "tunnel/wireguard.h"
#include "ui/ui.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using ServiceState = SimulatedWindows::ServiceState;

const std::vector<std::string> kDisconnectedMenu = {"Status: Desconectado (x)",
                                                    "-",
                                                    "Conectar",
                                                    "Trocar Roteador (x)",
                                                    "Desconectar (x)",
                                                    "-",
                                                    "Abrir painel de controle",
                                                    "Diagnóstico (abrir log)",
                                                    "Sobre o Orvane Connect",
                                                    "Sair da conta",
                                                    "-",
                                                    "Sair (desconecta a VPN)"};

// The tunnel's service exists but has not run for three passes.
const std::vector<std::string> kStoppedMenu = {"Status: Túnel parado (x)",
                                               "-",
                                               "Conectar",
                                               "Trocar Roteador (x)",
                                               "Desconectar",
                                               "-",
                                               "Abrir painel de controle",
                                               "Diagnóstico (abrir log)",
                                               "Sobre o Orvane Connect",
                                               "Sair da conta",
                                               "-",
                                               "Sair (desconecta a VPN)"};

std::vector<std::string> connectedMenu(const std::string& site) {
  return {"Status: Conectado — " + site + " (x)",
          "Rede acessível: 192.168.50.0/24 (x)",
          "IP industrial: 192.168.50.200 (clique p/ copiar)",
          "-",
          "Conectar (x)",
          "Trocar Roteador",
          "Desconectar",
          "-",
          "Abrir painel de controle",
          "Diagnóstico (abrir log)",
          "Sobre o Orvane Connect",
          "Sair da conta",
          "-",
          "Sair (desconecta a VPN)"};
}

class Program : public ProgramTest {
 protected:
  // The PC as a connection leaves it, for scenarios that start connected.
  void connectedBefore(Config& c) {
    c.BackendToken = "dev-token-from-an-earlier-run";
    c.ConnectedSite = "Fábrica Norte";
    c.IndustrialIP = "192.168.50.200";
    ASSERT_FALSE(applyWgConfig(
        "[Interface]\nPrivateKey = a2V5\n[Peer]\nAllowedIPs = 10.77.0.1/32, 192.168.50.0/24\n"));
    pc.windows.installServiceNow(std::string(kTunnelName), {"10.77.0.2/32", "192.168.50.200/24"},
                                 ServiceState::kRunning);
  }
  bool menuIs(const std::vector<std::string>& menu) {
    return passTimeUntil([&] { return shownMenu() == menu; });
  }
  void expectFailure(const std::string& code, const std::string& site) {
    ASSERT_TRUE(passTimeUntilPage(page::kFailure)) << "no failure screen for " << code;
    EXPECT_EQ(text("#cd"), code);
    EXPECT_EQ(text("#fm"), site.empty()
                               ? "Não foi possível estabelecer a conexão."
                               : "Não foi possível estabelecer a conexão com o " + site + ".");
  }
};

TEST_F(Program, ConnectThroughTheMenuCopyTheIndustrialIPAndDisconnect) {
  start(settings());
  EXPECT_EQ(shownMenu(), kDisconnectedMenu);
  EXPECT_EQ(tooltip(), "Orvane Connect — Desconectado");
  EXPECT_FALSE(iconConnected());

  ASSERT_TRUE(clickMenu("Conectar"));
  signIn(kDemoAccount);
  // A second click while the flow runs starts nothing.
  ASSERT_TRUE(passTimeUntilPage(page::kPicker));
  EXPECT_EQ(text("#list .card[data-id='rt-003'] .name"), "Galpão & Expedição");
  ASSERT_TRUE(clickMenu("Conectar"));
  pickRouter("rt-001");
  watchProgressToSuccess("Fábrica Norte");
  EXPECT_EQ(successRows(), (std::vector<std::string>{"IP do roteador=192.168.50.1",
                                                     "IP deste notebook=192.168.50.200",
                                                     "Conexão do roteador=🔌 Cabo"}));
  // The tray turned connected before the success screen.
  EXPECT_EQ(shownMenu(), connectedMenu("Fábrica Norte"));
  EXPECT_EQ(tooltip(), "Orvane Connect — Conectado");
  EXPECT_TRUE(iconConnected());
  click("button.primary");  // "Concluir"
  ASSERT_TRUE(windowHidden());

  EXPECT_EQ(prompts(), 1) << "one prompt for one connection";
  EXPECT_EQ(pc.windows.interfaceAddresses(std::string(kTunnelName)).back(), "192.168.50.200");
  Config stored = storedSettings();
  EXPECT_TRUE(hasServerToken(stored));
  EXPECT_EQ(stored.ConnectedSite, "Fábrica Norte");
  EXPECT_EQ(stored.IndustrialIP, "192.168.50.200");
  EXPECT_EQ(stored.MachineID.size(), 16u);
  for (const char* line :
       {"IP industrial da sessão: 192.168.50.200/24", "Conectando ao site: Fábrica Norte",
        "IP industrial aplicado na interface: 192.168.50.200",
        "Conectado ao site: Fábrica Norte"}) {
    EXPECT_TRUE(logHas(line)) << line;
  }
  EXPECT_LT(logIndex("Conectando ao site: Fábrica Norte"),
            logIndex("Conectado ao site: Fábrica Norte"));

  // Copy: the item says so until the next status pass.
  ASSERT_TRUE(clickMenu("IP industrial: 192.168.50.200 (clique p/ copiar)"));
  ASSERT_TRUE(holdTimeUntil([&] {
    return static_cast<bool>(pc.tray.findItem("IP industrial copiado: 192.168.50.200"));
  }));
  ASSERT_EQ(pc.desktop.started().size(), 1u);
  EXPECT_EQ(lastPathElement(pc.desktop.started()[0].program), "clip.exe");
  EXPECT_EQ(pc.desktop.started()[0].input, "192.168.50.200");
  EXPECT_TRUE(pc.desktop.started()[0].waited);
  EXPECT_TRUE(menuIs(connectedMenu("Fábrica Norte")));

  ASSERT_TRUE(clickMenu("Desconectar"));
  ASSERT_TRUE(passTimeUntilPage(page::kConfirm));
  EXPECT_NE(text("#m").find("Fábrica Norte"), std::string::npos);
  click("#b");
  ASSERT_TRUE(menuIs(kDisconnectedMenu));
  const auto disconnected = pc.clock.now();
  ASSERT_TRUE(passTimeUntil([&] { return pc.clock.now() >= disconnected + 5s; }));
  EXPECT_FALSE(browser().visible()) << "a confirmed removal shows no message";
  ASSERT_TRUE(windowHidden());
  EXPECT_EQ(prompts(), 2);
  EXPECT_TRUE(logHas("Desconectando..."));
  EXPECT_TRUE(logHas("Túnel removido — sem resíduo."));
  expectNothingLeftBehind();
  Config after = storedSettings();
  EXPECT_EQ(after.BackendToken, stored.BackendToken) << "disconnecting keeps the account";
  EXPECT_EQ(after.ConnectedSite, "");
  EXPECT_EQ(after.IndustrialIP, "");
  EXPECT_EQ(after.MachineID, stored.MachineID);
  EXPECT_EQ(pc.tray.notifications(), std::vector<TrayNotification>{})
      << "the user's own disconnect is no lost connection";
}

TEST_F(Program, TheTrayPanelFollowsTheAccountAndTheTunnel) {
  start(settings());
  openPanel(TrayButton::kLeft);
  EXPECT_EQ(text(".st-txt"), "Sem conta conectada");
  EXPECT_TRUE(onPage("!document.querySelector(\"[onclick=\\\"goAct('logout')\\\"]\")"));
  click("[onclick=\"goAct('login')\"]");
  signIn(kDemoAccount);
  // Back, signed in.
  ASSERT_TRUE(passTimeUntilPage(std::string(page::kPanel) +
                                " && document.querySelector('.st-txt').textContent === "
                                "'Desconectado'"));
  click("[onclick=\"goAct('connect')\"]");
  pickRouter("rt-002");
  watchProgressToSuccess("Estação de Bombeamento");
  EXPECT_EQ(successRows().back(), "Conexão do roteador=📡 Modem 4G");
  click("button.primary");
  ASSERT_TRUE(windowHidden());

  // Switching: the old tunnel goes with a prompt of its own, the new one comes with another.
  openPanel(TrayButton::kRight);
  EXPECT_EQ(text(".st-txt"), "Conectado");
  EXPECT_EQ(text(".st-sub"), "Roteador: Estação de BombeamentoIP industrial: 192.168.50.200");
  click("[onclick=\"goAct('switch')\"]");
  pickRouter("rt-001");
  watchProgressToSuccess("Fábrica Norte");
  click("button.primary");
  ASSERT_TRUE(windowHidden());
  ASSERT_EQ(prompts(), 3);
  EXPECT_EQ(
      pc.windows.elevations()[1].parameters.find("uninstalltunnelservice") != std::string::npos,
      true)
      << "the old tunnel was not removed first";
  EXPECT_EQ(storedSettings().ConnectedSite, "Fábrica Norte");
  EXPECT_EQ(pc.tray.notifications(), std::vector<TrayNotification>{})
      << "a switch removes the old tunnel itself";

  // The web panel and the log go to the desktop's programs.
  openPanel();
  click("[onclick=\"goAct('panel')\"]");
  ASSERT_TRUE(passTimeUntil([&] { return pc.desktop.started().size() == 1; }));
  EXPECT_EQ(pc.desktop.started()[0].args.back(), "https://painel.orvane.test/devices");
  openPanel();
  click(".diag");
  ASSERT_TRUE(passTimeUntil([&] { return pc.desktop.started().size() == 2; }));
  EXPECT_EQ(lastPathElement(pc.desktop.started()[1].program), "notepad.exe");
  EXPECT_EQ(pc.desktop.started()[1].args, std::vector<std::string>{appPaths().logPath});

  // Another window takes the focus: the panel closes by itself, not in its first half
  // second, and within a quarter of a second after that.
  uiWaitUntilNoDialog();
  pc.tray.clickIcon(TrayButton::kLeft);
  const auto opened = pc.clock.now();
  // Taken away only once the panel has it: its page can load before the window is brought
  // to the front.
  ASSERT_TRUE(holdTimeUntil(
      [&] { return onPage(page::kPanel) && browser().foregroundWindow() != nullptr; }));
  std::shared_ptr<uiDialog> panel = uiCurrent();
  browser().focusElsewhere();
  ASSERT_TRUE(passTimeUntil([&] { return panel->done->isSet(); }));
  EXPECT_EQ(pc.clock.now() - opened, 500ms);
  ASSERT_TRUE(windowHidden());
  openPanel();
  panel = uiCurrent();
  const auto shown = pc.clock.now();
  ASSERT_TRUE(passTimeUntil([&] { return pc.clock.now() >= shown + 600ms; }));
  EXPECT_FALSE(panel->done->isSet()) << "closed while it had the focus";
  const auto left = pc.clock.now();
  browser().focusElsewhere();
  ASSERT_TRUE(passTimeUntil([&] { return panel->done->isSet(); }));
  EXPECT_LE(pc.clock.now() - left, 250ms);
  ASSERT_TRUE(windowHidden());

  openPanel();
  click("[onclick=\"goAct('disconnect')\"]");
  ASSERT_TRUE(passTimeUntilPage(page::kConfirm));
  click("#b");
  ASSERT_TRUE(menuIs(kDisconnectedMenu));
  ASSERT_TRUE(windowHidden());  // the disconnect has ended
  expectNothingLeftBehind();

  openPanel();
  EXPECT_EQ(text(".st-txt"), "Desconectado");
  click("[onclick=\"goAct('quit')\"]");
  ASSERT_TRUE(passTimeUntilPage(page::kConfirm));
  click("#b");
  ASSERT_TRUE(passTimeUntil([&] { return pc.programEnded(); }));
  EXPECT_EQ(prompts(), 4) << "quitting without a tunnel asks for nothing";
  Config out = storedSettings();
  EXPECT_TRUE(hasServerToken(out));
  EXPECT_EQ(out.ConnectedSite, "");
  EXPECT_EQ(out.IndustrialIP, "");
}

TEST_F(Program, SignOutAndQuitFromTheMenuRemoveTheTunnel) {
  Config c = settings();
  connectedBefore(c);
  start(c);
  EXPECT_EQ(shownMenu(), connectedMenu("Fábrica Norte"));

  ASSERT_TRUE(clickMenu("Sair da conta"));
  ASSERT_TRUE(passTimeUntilPage(page::kConfirm));
  click("#b");
  ASSERT_TRUE(passTimeUntilPage(page::kMessage));
  EXPECT_EQ(text("#t"), "Conta desconectada");
  EXPECT_EQ(text("#m"), "Clique em Conectar para entrar com outra conta.");
  EXPECT_EQ(shownMenu(), kDisconnectedMenu);
  click(".okbtn");
  ASSERT_TRUE(windowHidden());
  EXPECT_EQ(prompts(), 1);
  EXPECT_EQ(pc.windows.countCommands("netsh interface ipv4 delete address name=orvane "
                                     "address=192.168.50.200"),
            1);
  expectNothingLeftBehind();
  Config out = storedSettings();
  EXPECT_EQ(out.BackendToken, "");
  EXPECT_EQ(out.ConnectedSite, "");
  EXPECT_EQ(out.IndustrialIP, "");
  EXPECT_EQ(out.APIURL, c.APIURL);

  // Connected once more (by an earlier run, say), then quit: the tunnel goes, the settings stay.
  Config again = storedSettings();
  connectedBefore(again);
  pc.saveSettings(again);
  ASSERT_TRUE(menuIs(connectedMenu("Fábrica Norte")));
  ASSERT_TRUE(clickMenu("Sair (desconecta a VPN)"));
  ASSERT_TRUE(passTimeUntilPage(page::kConfirm));
  // While the question is open, the menu takes no clicks, and none is carried out later.
  EXPECT_FALSE(pc.tray.clickItem(pc.tray.findItem("Trocar Roteador")));
  click("#b");
  ASSERT_TRUE(passTimeUntil([&] { return pc.programEnded(); }));
  EXPECT_TRUE(logHas("Saindo — derrubando o túnel..."));
  EXPECT_EQ(prompts(), 2);
  expectNothingLeftBehind();
  EXPECT_EQ(storedSettings(), again) << "quitting keeps the settings as they were";
}

TEST_F(Program, QuitWithoutATunnelEndsAtOnceAndKeepsTheSettings) {
  Config c = settings();
  c.BackendToken = "dev-token";
  c.ConnectedSite = "Galpão";  // left by a run that ended without its tunnel
  start(c);
  ASSERT_TRUE(clickMenu("Sair (desconecta a VPN)"));
  ASSERT_TRUE(passTimeUntilPage(page::kConfirm));
  click(".btn.ghost");  // "Cancelar": nothing happens
  ASSERT_TRUE(windowHidden());
  EXPECT_FALSE(pc.programEnded());
  ASSERT_TRUE(clickMenu("Sair (desconecta a VPN)"));
  ASSERT_TRUE(passTimeUntilPage(page::kConfirm));
  click("#b");
  ASSERT_TRUE(holdTimeUntil([&] { return pc.programEnded(); })) << "quitting took time";
  EXPECT_EQ(prompts(), 0);
  EXPECT_EQ(storedSettings().ConnectedSite, "Galpão");
}

TEST_F(Program, EveryFailureHasItsCodeAndTheRetryStartsOver) {
  Config c = settings();
  c.BackendToken = "";
  start(c);

  // E-100: the router list fails (not a rejected token); no site yet.
  ASSERT_TRUE(clickMenu("Conectar"));
  signIn(kDemoAccount);
  ASSERT_TRUE(passTimeUntilPage(page::kPicker));
  click(".btn.ghost");  // cancel the choice: the flow ends quietly
  ASSERT_TRUE(windowHidden());
  failNextRequest("status=502,body=html,path=/devices");
  ASSERT_TRUE(clickMenu("Conectar"));
  expectFailure("E-100", "");
  EXPECT_EQ(text("#ds"), kE100.description);
  EXPECT_TRUE(logHas("ERRO fetchDevices: resposta inesperada"));
  click(".btn.ghost");  // "Fechar"
  ASSERT_TRUE(windowHidden());

  // E-103: the access configuration fails; the progress screen closes before the failure.
  ASSERT_TRUE(clickMenu("Conectar"));
  ASSERT_TRUE(passTimeUntilPage(page::kPicker));
  failNextRequest("status=500,body=html,path=/vpn/wg-config");
  pickRouter("rt-001");
  expectFailure("E-103", "Fábrica Norte");
  EXPECT_EQ(text("#ds"), kE103.description);
  click(".btn.ghost");
  ASSERT_TRUE(windowHidden());
  // ... and so does an industrial address that is no IPv4 address, before anything is written.
  ASSERT_TRUE(clickMenu("Conectar"));
  ASSERT_TRUE(passTimeUntilPage(page::kPicker));
  failNextRequest("body=badip,path=/vpn/wg-config");
  pickRouter("rt-001");
  expectFailure("E-103", "Fábrica Norte");
  EXPECT_TRUE(logHas("ERRO fetchWgConfig: resposta inesperada"));
  EXPECT_FALSE(fileExists(wgConfigPath()));
  click(".btn.ghost");
  ASSERT_TRUE(windowHidden());
  EXPECT_EQ(prompts(), 0);

  // E-104: the configuration cannot be written (a file where its folder belongs).
  createDirectories(pc.root.file("ProgramData"));
  ASSERT_FALSE(replaceFileContent(wgConfigDir(), "not a folder"));
  ASSERT_TRUE(clickMenu("Conectar"));
  pickRouter("rt-001");
  expectFailure("E-104", "Fábrica Norte");
  EXPECT_EQ(text("#ds"), kE104.description);
  ASSERT_FALSE(removeFile(wgConfigDir()));
  click(".btn.ghost");
  ASSERT_TRUE(windowHidden());

  // E-102: the prompt refused; "Tentar de novo" starts over and succeeds.
  pc.windows.faults.refuseElevation = true;
  ASSERT_TRUE(clickMenu("Conectar"));
  pickRouter("rt-002");
  expectFailure("E-102", "Estação de Bombeamento");
  EXPECT_EQ(text("#ds"), kE102.description);
  EXPECT_TRUE(
      logHas("ERRO startTunnel: falha ao instalar túnel: ShellExecuteEx falhou (UAC "
             "cancelado?)"));
  EXPECT_FALSE(fileExists(wgConfigPath())) << "the key of a tunnel that was never installed";
  pc.windows.faults.refuseElevation = false;
  click(".btn.primary");  // "Tentar de novo"
  pickRouter("rt-002");
  watchProgressToSuccess("Estação de Bombeamento");
  click("button.primary");
  ASSERT_TRUE(windowHidden());
  EXPECT_EQ(prompts(), 2);

  // E-105: the service never runs; the industrial address check still runs first.
  pc.windows.faults.serviceNeverRuns = true;
  ASSERT_TRUE(clickMenu("Trocar Roteador"));
  pickRouter("rt-001");
  expectFailure("E-105", "Fábrica Norte");
  EXPECT_EQ(text("#ds"), kE105.description);
  const int warning =
      logIndex("AVISO: IP industrial 192.168.50.200 não apareceu na interface do túnel");
  EXPECT_GE(warning, 0);
  EXPECT_GT(logIndex("ERRO: serviço do túnel não ficou RUNNING em 15s"), warning);
  click(".btn.ghost");
  ASSERT_TRUE(windowHidden());
  // The service stays: the tray reads it as starting, until it runs after all. The old
  // router's tunnel was removed first: the settings no longer name it.
  EXPECT_EQ(pc.windows.serviceState(std::string(kTunnelName)), ServiceState::kStartPending);
  EXPECT_TRUE(passTimeUntil([&] { return shownMenu()[0] == "Status: verificando... (x)"; }));
  EXPECT_EQ(storedSettings().ConnectedSite, "");
  EXPECT_EQ(storedSettings().IndustrialIP, "");
  pc.windows.faults.serviceNeverRuns = false;
  // Running after all, under no router's name and with no address to copy.
  std::vector<std::string> unnamed = connectedMenu("");
  unnamed[0] = "Status: Conectado (x)";
  unnamed.erase(unnamed.begin() + 2);  // "IP industrial: ..."
  ASSERT_TRUE(menuIs(unnamed));
  ASSERT_TRUE(clickMenu("Desconectar"));
  ASSERT_TRUE(passTimeUntilPage(page::kConfirm));
  click("#b");
  ASSERT_TRUE(menuIs(kDisconnectedMenu));
  ASSERT_TRUE(windowHidden());  // the disconnect has ended
  expectNothingLeftBehind();
}

TEST_F(Program, ARejectedTokenIsRenewedOncePerAttempt) {
  Config c = settings();
  c.BackendToken = "dev-token-the-server-forgot";
  start(c);

  // The router list rejects the stored token: it is cleared, and the login page asks.
  ASSERT_TRUE(clickMenu("Conectar"));
  ASSERT_TRUE(passTimeUntilPage(page::kLogin));
  EXPECT_EQ(storedSettings().BackendToken, "");
  signIn(kDemoAccount);
  ASSERT_TRUE(passTimeUntilPage(page::kPicker));
  const std::string first = storedSettings().BackendToken;
  EXPECT_TRUE(hasServerToken(storedSettings()));
  click(".btn.ghost");
  ASSERT_TRUE(windowHidden());

  // The access configuration rejects it: the progress closes, the login page asks again,
  // and the attempt goes on to the end.
  ASSERT_TRUE(clickMenu("Conectar"));
  ASSERT_TRUE(passTimeUntilPage(page::kPicker));
  failNextRequest("status=401,path=/vpn/wg-config");
  pickRouter("rt-001");
  signIn(kDemoAccount);
  EXPECT_TRUE(holdTimeUntil([&] { return storedSettings().BackendToken != first; }));
  pickRouter("rt-001");
  watchProgressToSuccess("Fábrica Norte");
  click("button.primary");
  ASSERT_TRUE(windowHidden());
  EXPECT_TRUE(hasServerToken(storedSettings()));

  // Two rejections in one attempt end it without a word; the token stays cleared.
  Config stale = storedSettings();
  stale.BackendToken = "dev-token-the-server-forgot";
  pc.saveSettings(stale);
  ASSERT_TRUE(clickMenu("Trocar Roteador"));
  ASSERT_TRUE(passTimeUntilPage(page::kLogin));
  failNextRequest("status=401,path=/devices");
  signIn(kDemoAccount);
  // The new token is stored, rejected and cleared again; the window goes without a word.
  // (the sign-in saves its token before its window closes).
  ASSERT_TRUE(passTimeUntil([&] { return !browser().visible(); }));
  ASSERT_TRUE(passTimeUntil([&] { return storedSettings().BackendToken.empty(); }));
  EXPECT_TRUE(menuIs(kDisconnectedMenu));
  EXPECT_FALSE(logHas("ERRO fetchDevices: sessão expirada")) << "a rejection is not a failure";
  // That attempt removed the tunnel first, and with it the site from the settings and the
  // tunnel's configuration.
  EXPECT_EQ(pc.windows.serviceState(std::string(kTunnelName)), ServiceState::kAbsent);
  EXPECT_EQ(storedSettings().ConnectedSite, "");
  EXPECT_FALSE(fileExists(wgConfigPath()));
}

TEST_F(Program, AnEmptyAccountIsExplainedAndASingleRouterNeedsNoChoice) {
  start(settings());
  ASSERT_TRUE(clickMenu("Conectar"));
  signIn(kNoRouterAccount);
  ASSERT_TRUE(passTimeUntilPage(page::kEmptyAccount));
  browser().pressCloseButton();
  ASSERT_TRUE(windowHidden());
  EXPECT_EQ(prompts(), 0);

  Config other = storedSettings();
  other.BackendToken.clear();
  pc.saveSettings(other);
  ASSERT_TRUE(clickMenu("Conectar"));
  signIn(kOneRouterAccount);
  watchProgressToSuccess("Estação de Bombeamento");
  click("button.primary");
  ASSERT_TRUE(windowHidden());
  EXPECT_TRUE(menuIs(connectedMenu("Estação de Bombeamento")));
  EXPECT_EQ(prompts(), 1);
}

// Connected to one router, "Trocar Roteador" to another whose service never runs: the old
// router is forgotten as soon as its tunnel is gone, and the new one's stopped service is
// shown as such after three passes, until "Conectar" removes it and connects again.
TEST_F(Program, AFailedSwitchForgetsTheOldRouterAndAStoppedTunnelIsShownAsSuch) {
  start(settings());
  ASSERT_TRUE(clickMenu("Conectar"));
  signIn(kDemoAccount);
  pickRouter("rt-001");
  watchProgressToSuccess("Fábrica Norte");
  click("button.primary");
  ASSERT_TRUE(windowHidden());
  ASSERT_TRUE(menuIs(connectedMenu("Fábrica Norte")));

  pc.windows.faults.serviceNeverRuns = true;
  ASSERT_TRUE(clickMenu("Trocar Roteador"));
  // The old tunnel is gone when the choice shows: so is it from the tray, before any pass.
  ASSERT_TRUE(holdTimeUntil([&] { return onPage(page::kPicker); }));
  EXPECT_EQ(shownMenu(), kDisconnectedMenu);
  pickRouter("rt-002");
  expectFailure("E-105", "Estação de Bombeamento");
  EXPECT_EQ(storedSettings().ConnectedSite, "");
  EXPECT_EQ(storedSettings().IndustrialIP, "");
  for (const std::string& line : shownMenu()) {
    EXPECT_EQ(line.find("Fábrica Norte"), std::string::npos) << line;
    EXPECT_FALSE(line.starts_with("IP industrial")) << "the old router's address: " << line;
  }
  EXPECT_NE(tooltip(), "Orvane Connect — Conectado");
  click(".btn.ghost");
  ASSERT_TRUE(windowHidden());
  const auto failed = pc.clock.now();
  ASSERT_TRUE(menuIs(kStoppedMenu));
  EXPECT_GE(pc.clock.now() - failed, 10s) << "shown stopped before three passes";
  EXPECT_EQ(tooltip(), "Orvane Connect — Túnel parado");
  EXPECT_FALSE(iconConnected());
  EXPECT_EQ(pc.tray.notifications(), std::vector<TrayNotification>{})
      << "the program removed the old tunnel itself, and the new one never ran";

  // "Conectar" removes the stopped tunnel first, and its key with it: the choice cancelled,
  // nothing is left.
  pc.windows.faults.serviceNeverRuns = false;
  ASSERT_TRUE(clickMenu("Conectar"));
  ASSERT_TRUE(passTimeUntilPage(page::kPicker));
  EXPECT_EQ(pc.windows.serviceState(std::string(kTunnelName)), ServiceState::kAbsent);
  EXPECT_FALSE(fileExists(wgConfigPath())) << "the removed tunnel's key stayed";
  click(".btn.ghost");
  ASSERT_TRUE(windowHidden());
  ASSERT_TRUE(menuIs(kDisconnectedMenu));
  expectNothingLeftBehind();

  // The switch, once more, succeeds.
  ASSERT_TRUE(clickMenu("Conectar"));
  pickRouter("rt-002");
  watchProgressToSuccess("Estação de Bombeamento");
  click("button.primary");
  ASSERT_TRUE(windowHidden());
  EXPECT_TRUE(menuIs(connectedMenu("Estação de Bombeamento")));
  EXPECT_EQ(pc.tray.notifications(), std::vector<TrayNotification>{});
}

// Stopped, or removed, by something else than this program: announced once, then shown as
// it is; a stopped tunnel can be removed from the panel.
TEST_F(Program, ATunnelStoppedFromOutsideIsAnnouncedOnceAndShownStoppedUntilRemoved) {
  Config c = settings();
  connectedBefore(c);
  start(c);
  ASSERT_EQ(shownMenu(), connectedMenu("Fábrica Norte"));

  pc.windows.installServiceNow(std::string(kTunnelName), {"10.77.0.2/32"}, ServiceState::kStopped);
  ASSERT_TRUE(passTimeUntil([&] { return !pc.tray.notifications().empty(); }));
  const auto announced = pc.clock.now();
  EXPECT_TRUE(logHas("AVISO: Conexão com Fábrica Norte perdida."));
  ASSERT_TRUE(menuIs(kStoppedMenu));
  EXPECT_GE(pc.clock.now() - announced, 10s);
  EXPECT_EQ(tooltip(), "Orvane Connect — Túnel parado");
  EXPECT_FALSE(iconConnected());

  openPanel();
  EXPECT_EQ(text(".st-txt"), "Túnel parado");
  EXPECT_TRUE(onPage("document.querySelector('.dot.off') !== null"));
  click("[onclick=\"goAct('disconnect')\"]");
  ASSERT_TRUE(passTimeUntilPage(page::kConfirm));
  EXPECT_NE(text("#m").find("Fábrica Norte"), std::string::npos);
  click("#b");
  ASSERT_TRUE(menuIs(kDisconnectedMenu));
  ASSERT_TRUE(windowHidden());
  expectNothingLeftBehind();
  EXPECT_EQ(
      pc.tray.notifications(),
      (std::vector<TrayNotification>{{"Orvane Connect", "Conexão com Fábrica Norte perdida."}}))
      << "announced once, and not again for the user's own removal";

  // Removed from outside, with no site in the settings: announced without one, and its
  // configuration goes as the next pass finds no service.
  Config again = storedSettings();
  connectedBefore(again);
  again.ConnectedSite.clear();
  pc.saveSettings(again);
  ASSERT_TRUE(passTimeUntil([&] { return shownMenu()[0] == "Status: Conectado (x)"; }));
  pc.windows.installServiceNow(std::string(kTunnelName), {}, ServiceState::kAbsent);
  ASSERT_TRUE(passTimeUntil([&] { return pc.tray.notifications().size() == 2; }));
  EXPECT_EQ(pc.tray.notifications().back(),
            (TrayNotification{"Orvane Connect", "Conexão perdida."}));
  ASSERT_TRUE(menuIs(kDisconnectedMenu));
  EXPECT_FALSE(fileExists(wgConfigPath()));
}

// A disconnect or sign-out asked for while another flow runs says so instead of asking, or
// after a confirmation that came too late; a message that ends a flow no longer holds off
// the next one.
TEST_F(Program, AConfirmedActionIsNeverDroppedWhileAnotherRuns) {
  const std::string wait = "Aguarde: outra operação do Orvane Connect está em andamento.";
  start(settings());
  ASSERT_TRUE(clickMenu("Conectar"));
  signIn(kDemoAccount);
  ASSERT_TRUE(passTimeUntilPage(page::kPicker));
  // While the connect flow runs: told, not asked (after the open window).
  ASSERT_TRUE(clickMenu("Sair da conta"));
  click(".btn.ghost");  // the choice cancelled: the connect flow ends
  ASSERT_TRUE(passTimeUntilPage(page::kMessage)) << "no word for the sign-out";
  EXPECT_EQ(text("#m"), wait);
  click(".okbtn");
  ASSERT_TRUE(windowHidden());
  ASSERT_TRUE(hasServerToken(storedSettings()));

  // Asked while nothing ran, confirmed once a connect had begun: told as well.
  ASSERT_TRUE(clickMenu("Sair da conta"));
  ASSERT_TRUE(passTimeUntilPage(page::kConfirm));
  ASSERT_TRUE(clickMenu("Conectar"));
  ASSERT_TRUE(holdTimeUntil([] { return flowRunning(); }));
  click("#b");
  // The message and the connect flow's router choice follow in either order.
  bool told = false;
  for (int window = 0; window < 2; ++window) {
    ASSERT_TRUE(passTimeUntil([&] { return onPage(page::kMessage) || onPage(page::kPicker); }));
    const char* shown = onPage(page::kMessage) ? page::kMessage : page::kPicker;
    if (shown == page::kMessage) {
      EXPECT_EQ(text("#m"), wait);
      told = true;
      click(".okbtn");
    } else {
      click(".btn.ghost");
    }
    ASSERT_TRUE(passTimeUntil([&] { return !onPage(shown); }));
  }
  EXPECT_TRUE(told) << "a confirmed sign-out was dropped without a word";
  ASSERT_TRUE(windowHidden());
  EXPECT_TRUE(hasServerToken(storedSettings()));

  // Signed out: "Conectar" clicked while the closing message is open starts the flow.
  ASSERT_TRUE(clickMenu("Sair da conta"));
  ASSERT_TRUE(passTimeUntilPage(page::kConfirm));
  click("#b");
  ASSERT_TRUE(passTimeUntilPage(page::kMessage));
  EXPECT_EQ(text("#t"), "Conta desconectada");
  ASSERT_TRUE(clickMenu("Conectar"));
  click(".okbtn");
  ASSERT_TRUE(passTimeUntilPage(page::kLogin)) << "the click on \"Conectar\" was dropped";
  browser().pressCloseButton();
  ASSERT_TRUE(windowHidden());
  EXPECT_EQ(storedSettings().BackendToken, "");
}

// clip.exe that never ends holds the menu five seconds, not for ever; a close request from
// outside ends the program as "Sair" does, without its question.
TEST_F(Program, AHungCopyHoldsTheMenuFiveSecondsAndACloseFromOutsideQuitsAsSair) {
  Config c = settings();
  connectedBefore(c);
  start(c);
  const Config before = storedSettings();
  pc.desktop.hangs = {"clip.exe"};
  ASSERT_TRUE(clickMenu("IP industrial: 192.168.50.200 (clique p/ copiar)"));
  const auto copied = pc.clock.now();
  ASSERT_TRUE(passTimeUntil([&] { return pc.tray.waitUntilClickAwaited(0ms); }));
  EXPECT_LE(pc.clock.now() - copied, 5s);
  EXPECT_TRUE(logHas("AVISO: clip.exe não terminou em 5 s; seguindo sem ele"));
  ASSERT_EQ(pc.desktop.started().size(), 1u);
  EXPECT_EQ(pc.desktop.started()[0].input, "192.168.50.200");

  pc.tray.requestClose();
  ASSERT_TRUE(passTimeUntil([&] { return pc.programEnded(); }));
  EXPECT_FALSE(browser().visible()) << "a close from outside asks nothing";
  EXPECT_TRUE(logHas("Saindo — derrubando o túnel..."));
  EXPECT_EQ(prompts(), 1);
  expectNothingLeftBehind();
  EXPECT_EQ(storedSettings(), before) << "quitting keeps the settings as they were";
}

// The PC as a program killed on the way left it, then the program started again: the tray
// tells the service's real state, and no key is left without its tunnel.
struct KilledAt {
  const char* name;
  bool signedIn;
  const char* site;  // in the settings as the killed program left them
  ServiceState service;
  bool keyStays;
};

void PrintTo(const KilledAt& killed, std::ostream* out) { *out << killed.name; }

class AfterAKill : public Program, public ::testing::WithParamInterface<KilledAt> {};

TEST_P(AfterAKill, TheNextStartShowsTheTruthAndLeavesNoKeyWithoutItsTunnel) {
  const KilledAt& killed = GetParam();
  Config c = settings();
  connectedBefore(c);
  if (!killed.signedIn) c.BackendToken.clear();
  c.ConnectedSite = killed.site;
  c.IndustrialIP = *killed.site == '\0' ? "" : "192.168.50.200";
  pc.windows.installServiceNow(std::string(kTunnelName), {"10.77.0.2/32"}, killed.service);
  start(c);
  // A few passes: the leftover is found once.
  const auto started = pc.clock.now();
  ASSERT_TRUE(passTimeUntil([&] { return pc.clock.now() >= started + 15s; }));
  EXPECT_EQ(fileExists(wgConfigPath()), killed.keyStays);
  const std::string leftover =
      "AVISO: configuração do túnel sem túnel instalado; apagando (" + wgConfigPath() + ")";
  int found = 0;
  for (const std::string& line : pc.logLines()) found += line == leftover ? 1 : 0;
  EXPECT_EQ(found, killed.keyStays ? 0 : 1);
  if (killed.service == ServiceState::kRunning) {
    EXPECT_EQ(shownMenu(), connectedMenu("Fábrica Norte"));
  } else {
    EXPECT_EQ(shownMenu(), kDisconnectedMenu);
    EXPECT_EQ(tooltip(), "Orvane Connect — Desconectado");
  }
  EXPECT_EQ(pc.tray.notifications(), std::vector<TrayNotification>{});
  EXPECT_EQ(prompts(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Program, AfterAKill,
    ::testing::Values(
        // After the configuration was written, before its tunnel was installed.
        KilledAt{"BeforeTheTunnelWasInstalled", true, "", ServiceState::kAbsent, false},
        // In a disconnect, after the service was removed, before the settings were saved.
        KilledAt{"InADisconnectAfterTheServiceWent", true, "Fábrica Norte", ServiceState::kAbsent,
                 false},
        // In a sign-out, after the service was removed: the key goes all the same.
        KilledAt{"InASignOutAfterTheServiceWent", false, "", ServiceState::kAbsent, false},
        // Connected: the running tunnel keeps its configuration.
        KilledAt{"WithTheTunnelRunning", true, "Fábrica Norte", ServiceState::kRunning, true}),
    [](const ::testing::TestParamInfo<KilledAt>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane
