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
  // The service stays: the tray reads it as starting, until it runs after all.
  EXPECT_EQ(pc.windows.serviceState(std::string(kTunnelName)), ServiceState::kStartPending);
  EXPECT_TRUE(passTimeUntil([&] { return shownMenu()[0] == "Status: verificando... (x)"; }));
  EXPECT_EQ(storedSettings().ConnectedSite, "Estação de Bombeamento")
      << "a failure leaves the settings as they were";
  pc.windows.faults.serviceNeverRuns = false;
  ASSERT_TRUE(passTimeUntil([&] { return shownMenu()[0].starts_with("Status: Conectado"); }));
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
  // That attempt removed the tunnel first; the site stays in the settings, as after any
  // failure.
  EXPECT_EQ(pc.windows.serviceState(std::string(kTunnelName)), ServiceState::kAbsent);
  EXPECT_EQ(storedSettings().ConnectedSite, "Fábrica Norte");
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

}  // namespace
}  // namespace orvane
