// Every screen where no page can be shown (no WebView2): its native dialogs with their
// exact texts, or the host's error handed to the caller; and the sign-in through the native
// dialogs against the development backend.
#include <gtest/gtest.h>

#include "backend/login_prompt.h"
#include "backend/session.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_dialogs.h"
#include "screens/ui_panel.h"
#include "screens/ui_screens.h"
#include "tests/backend/test_server.h"
#include "tests/core/config_fixture.h"
#include "tests/support/seams.h"
#include "tests/ui/fake_host.h"
#include "update/update.h"

namespace orvane {
namespace {

using Shown = FakeDialogs::Shown;

// The browser window cannot start: every page is refused with errUIUnavailable.
class NoBrowser : public ::testing::Test {
 protected:
  // Every page creation is made to fail; the single createCalls() at the end of the first test
  // shows the failure is remembered and later screens do not try again.
  NoBrowser() { host.createSucceeds = false; }

  FakeHost host;
  // Each seam is declared after the fake it installs, so it is constructed after that fake and
  // destroyed before it, undoing the replacement while the fake still exists.
  ScopedSeam<HostWindow> hostSeam{replaceHostWindow, host};
  ConfigFixture files;
  FakeDialogs dialogs;
  ScopedSeam<NativeDialogs> dialogsSeam{replaceNativeDialogs, dialogs};
  FakeDesktopLauncher desktop;
  ScopedSeam<DesktopLauncher> desktopSeam{replaceDesktopLauncher, desktop};
};

// Turns one recorded dialog into a comparable line: dialog type, the icon word for "message" ones
// (error is "erro", information is "info", anything else "simples"), the title in brackets, the
// text, then each label after " | ", e.g. "question [Orvane Connect] ... | Sim | Cancelar".
std::string describe(const Shown& s) {
  std::string kind = s.kind == DialogKind::kError         ? "erro"
                     : s.kind == DialogKind::kInformation ? "info"
                                                          : "simples";
  std::string line =
      s.dialog + (s.dialog == "message" ? " " + kind : "") + " [" + s.title + "] " + s.text;
  for (const std::string& label : s.labels) line += " | " + label;
  return line;
}

// Lines for every dialog the fake recorded, in the order they were shown.
std::vector<std::string> shown(const FakeDialogs& dialogs) {
  std::vector<std::string> lines;
  for (const Shown& s : dialogs.shown()) lines.push_back(describe(s));
  return lines;
}

// Markup, quotes, a backslash, a script closer and a line break; the native dialogs must show it
// byte for byte.
const std::string kHostile = "a < b & \"c\" \\ </script>\nsegunda linha";

// The screen title becomes the first line of the text, followed by a blank line, and the box title
// is always "Orvane Connect"; "warning" is expected as an information box, and an empty title and
// text still leave "\n\n".
TEST_F(NoBrowser, MessagesBecomeMessageBoxesOfTheirKind) {
  showMsg("error", "Falha na atualização", "A assinatura não confere.\nTente de novo.");
  showMsg("success", "Conta desconectada", "Clique em Conectar para entrar com outra conta.");
  showMsg("info", "Conexão encerrada", kHostile);
  showMsg("warning", "", "");
  EXPECT_EQ(shown(dialogs),
            (std::vector<std::string>{
                "message erro [Orvane Connect] Falha na atualização\n\nA assinatura não "
                "confere.\nTente de novo.",
                "message info [Orvane Connect] Conta desconectada\n\nClique em Conectar para "
                "entrar com outra conta.",
                "message info [Orvane Connect] Conexão encerrada\n\n" + kHostile,
                "message info [Orvane Connect] \n\n",
            }));
  EXPECT_EQ(host.createCalls(), 1);  // the start is never tried again
}

// Each askConfirm consumes one queued answer: "ok" gives true, "cancel" false, and the third call
// finds none queued and counts as closed. The expected lines show the site name never appears in
// the question, and the unknown kind "outra" gets the disconnect question.
TEST_F(NoBrowser, ConfirmationsAskTheNativeQuestionWithoutTheSite) {
  Result<bool> page = uiConfirm("disc", "Usina");
  EXPECT_TRUE(page.err.is(errUIUnavailable));
  EXPECT_FALSE(page.value);
  EXPECT_TRUE(dialogs.shown().empty());  // uiConfirm leaves the fallback to its caller

  dialogs.answer("ok");
  EXPECT_TRUE(askConfirm("quit", ""));
  dialogs.answer("cancel");
  EXPECT_FALSE(askConfirm("logout", "Usina"));
  EXPECT_FALSE(askConfirm("disc", "Usina <Sul>"));  // closed: no answer
  dialogs.answer("ok");
  EXPECT_TRUE(askConfirm("outra", ""));
  EXPECT_EQ(shown(dialogs),
            (std::vector<std::string>{
                "question [Orvane Connect] Sair do Orvane Connect?\nA conexão VPN será "
                "encerrada. | Sim | Cancelar",
                "question [Orvane Connect] Sair da conta?\nA conexão será encerrada e será "
                "preciso entrar de novo. | Sim | Cancelar",
                "question [Orvane Connect] Desconectar do roteador? | Sim | Cancelar",
                "question [Orvane Connect] Desconectar do roteador? | Sim | Cancelar",
            }));
}

// Only ID, Name and Online are set; the picker's rows are built from Name and Online.
backendDevice router(std::string id, std::string name, bool online) {
  backendDevice d;
  d.ID = std::move(id);
  d.Name = std::move(name);
  d.Online = online;
  return d;
}

// The answer is the chosen row's index as text and pickDevice returns a pointer into the given
// vector, so two identical rows still map to different routers. Each row is the name plus
// "(online)" or "(offline)", even when the name is empty.
TEST_F(NoBrowser, ThePickerBecomesAListThatReturnsTheChosenRow) {
  std::vector<backendDevice> devices = {router("rt-1", "Usina", true),
                                        router("rt-2", "Usina", true),
                                        router("rt-3", kHostile, false), router("rt-4", "", true)};
  Result<const backendDevice*> page = uiPickDevice(devices);
  EXPECT_TRUE(page.err.is(errUIUnavailable));
  EXPECT_EQ(page.value, nullptr);

  // Two routers of the same name and state: the second row gives the second router.
  dialogs.answer("1");
  EXPECT_EQ(pickDevice(devices), &devices[1]);
  dialogs.answer("0");
  EXPECT_EQ(pickDevice(devices), &devices[0]);
  dialogs.answer("3");
  EXPECT_EQ(pickDevice(devices), &devices[3]);
  dialogs.answer(std::nullopt);  // cancelled or closed
  EXPECT_EQ(pickDevice(devices), nullptr);
  const std::string list =
      "list [Orvane Connect — Selecionar site] Selecione o site ao qual deseja conectar: | "
      "Usina (online) | Usina (online) | " +
      kHostile + " (offline) |  (online)";
  EXPECT_EQ(shown(dialogs), (std::vector<std::string>(4, list)));

  // With one router the picker returns it directly: the recorded count stays at the four lists
  // above.
  std::vector<backendDevice> one = {router("rt-9", "Sozinho", false)};
  EXPECT_EQ(pickDevice(one), &one[0]);
  EXPECT_EQ(dialogs.shown().size(), 4u);
}

// The empty-account screen falls back to an error box and opens nothing through the desktop
// launcher.
TEST_F(NoBrowser, AnEmptyAccountIsAnErrorBox) {
  showEmptyAccount(loadConfig());
  EXPECT_EQ(shown(dialogs), std::vector<std::string>{
                                "message erro [Orvane Connect] Nenhum roteador encontrado na sua "
                                "conta.\nAcesse o painel para adquirir um roteador."});
  EXPECT_TRUE(desktop.started().empty());
}

// These screens only report errUIUnavailable and leave any native fallback to their caller: no
// dialog is recorded and no callback passed to them runs.
TEST_F(NoBrowser, TheConnectionScreensHandTheErrorToTheirCaller) {
  uiHandle progress = uiConnectingOpen("Usina");
  EXPECT_EQ(progress.d, nullptr);
  uiProgStep(progress, 1);  // a missing handle is fine
  uiProgDone(progress);
  progress.CloseWait();
  EXPECT_TRUE(uiConnSuccess("Usina", "192.168.50.1", "", "wifi").is(errUIUnavailable));
  Result<bool> retry = uiConnFail("Usina", "E-103", "falhou");
  EXPECT_TRUE(retry.err.is(errUIUnavailable));
  EXPECT_FALSE(retry.value);
  Result<bool> login = uiLogin([](const std::string&, const std::string&) { return ""; });
  EXPECT_TRUE(login.err.is(errUIUnavailable));
  EXPECT_FALSE(login.value);
  bool updated = false;
  EXPECT_TRUE(uiUpdatePrompt("2.2.1", "2.3.0", [&](const uiHandle&) {
                updated = true;
              }).is(errUIUnavailable));
  EXPECT_FALSE(updated);
  bool acted = false;
  showTrayPanel({[&](const std::string&) { acted = true; }, nullptr});  // shows nothing
  EXPECT_FALSE(acted);
  EXPECT_TRUE(dialogs.shown().empty());
}

// showAbout reads the saved config each time, so the site is saved before each call. A non-empty
// ConnectedSite gives "Conectado — site", an empty one "Desconectado". Whether pendingUpdate is
// set decides the update line.
TEST_F(NoBrowser, TheAboutBoxBecomesAPlainMessageBox) {
  Config c = loadConfig();
  c.PanelURL = "https://painel.orvane.test";
  c.ConnectedSite = "Fábrica <Norte>";
  c.MachineID = "a1b2c3d4e5f60718";
  saveConfig(c);
  showAbout();
  {
    // pendingUpdate is only touched under updateMu.
    std::lock_guard lock(updateMu);
    pendingUpdate = latestInfo{"2.3.0", "https://painel.orvane.test/downloads/setup.exe"};
  }
  c.ConnectedSite.clear();
  saveConfig(c);
  showAbout();
  {
    std::lock_guard lock(updateMu);
    // Cleared so the update offer does not reach later tests.
    pendingUpdate.reset();
  }
  const std::string tail =
      "\n\nID desta máquina: a1b2c3d4e5f60718\nPainel: https://painel.orvane.test\nSuporte: "
      "suporte@orvane.com.br\n\n© Orvane Tecnologia Industrial Ltda.";
  EXPECT_EQ(shown(dialogs),
            (std::vector<std::string>{
                "message simples [Sobre o Orvane Connect] Orvane Connect\nVersão 2.2.1\n\n"
                "Status: Conectado — Fábrica <Norte>\nVocê está com a versão mais recente." +
                    tail,
                "message simples [Sobre o Orvane Connect] Orvane Connect\nVersão 2.2.1\n\n"
                "Status: Desconectado\n⬆ Atualização disponível: v2.3.0 (use \"Atualizar\" no "
                "menu)." +
                    tail,
            }));
}

class NativeSignIn : public NoBrowser {
 protected:
  // The native login prompt is installed for doLogin and removed again in the destructor.
  NativeSignIn() { installLoginPrompt(); }
  ~NativeSignIn() override { replaceLoginPrompt(nullptr); }
  Config config() {
    Config c = loadConfig();
    // Points sign-in at the development backend reached through the transport seam below.
    c.APIURL = testServer().https();
    return c;
  }
  ScopedSeam<HttpTransport> transport{replaceHttpTransport, transportUnderTest()};
};

TEST_F(NativeSignIn, DoLoginAsksForTheAddressAndThePasswordOnce) {
  const std::string entry = "entry [Orvane Connect — Login] E-mail da sua conta Orvane:";
  const std::string password = "password [Orvane Connect — Login] Senha:";
  struct Case {
    const char* what;
    std::vector<std::optional<std::string>> answers;
    bool signedIn;
    std::vector<std::string> dialogs;
  } cases[] = {
      {"cancelled e-mail", {std::nullopt}, false, {entry}},
      {"blank e-mail", {"  \t"}, false, {entry}},
      {"cancelled password", {"demo@orvane.test", std::nullopt}, false, {entry, password}},
      {"empty password", {"demo@orvane.test", ""}, false, {entry, password}},
      {"wrong password",
       {"demo@orvane.test", "errada"},
       false,
       {entry, password, "message erro [Orvane Connect] E-mail ou senha incorretos."}},
      {"signed in", {" demo@orvane.test ", "demo123"}, true, {entry, password}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDialogs native;
    // A fresh fake per case, installed over the fixture's own for this iteration only, so no
    // answers or records carry over.
    ScopedSeam<NativeDialogs> seam{replaceNativeDialogs, native};
    // Answers are consumed in the order the dialogs appear: e-mail first, then password.
    for (const auto& answer : c.answers) native.answer(answer);
    Config cfg = config();
    EXPECT_EQ(doLogin(cfg), c.signedIn);
    EXPECT_EQ(shown(native), c.dialogs);
    // A token exists exactly when sign-in succeeded.
    EXPECT_EQ(cfg.BackendToken.empty(), !c.signedIn);
    // The token written to storage matches the one in the config passed in, including when both
    // are empty.
    EXPECT_EQ(loadConfig().BackendToken, cfg.BackendToken);
  }
}

}  // namespace
}  // namespace orvane
