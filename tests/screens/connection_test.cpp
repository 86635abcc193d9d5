// The screens of a connection attempt: progress, success and failure.
#include "screens/ui_screens.h"
#include "tests/screens/keyboard.h"
#include "tests/screens/screen_fixture.h"

namespace orvane {
namespace {

using Connection = ScreenTest;

// Each step's state as the page shows it: "done ✓", "active" or "pending".
nlohmann::json steps() {
  // A done step gives "done " plus its mark text. An active step gives "active" only if its mark
  // holds the small spinner, and a pending step gives "pending" only if its mark is empty.
  // Anything else gives "?", so any wrong mix fails the comparison.
  return inPage(
      "[...document.querySelectorAll('#steps .step')].map(function(s){"
      "if(s.classList.contains('done'))return 'done '+s.querySelector('.mark').textContent;"
      "if(s.classList.contains('active'))return s.querySelector('.mark .mini')?'active':'?';"
      "return s.querySelector('.mark').textContent===''?'pending':'?';})");
}

TEST_F(Connection, ProgressShowsEachStepThePermissionNoteAndTheEnd) {
  // uiConnectingOpen does not block. It returns a handle whose d must be set, and the steps are
  // then pushed to it from the test thread.
  uiHandle h = uiConnectingOpen("Fábrica <Norte> & \"Cia\"");
  ASSERT_TRUE(h.d);
  waitForPage("!!document.getElementById('steps')");
  expectWindow(u"Orvane Connect", 400, 480);
  EXPECT_EQ(textOf("site"), "Fábrica <Norte> & \"Cia\"");
  EXPECT_EQ(textOf("title"), "Conectando...");
  EXPECT_EQ(inPage("[...document.querySelectorAll('#steps .txt')].map(e=>e.textContent)"),
            nlohmann::json({"Obtendo configuração segura", "Estabelecendo túnel com o roteador",
                            "Aplicando IP na rede industrial", "Verificando conexão"}));
  EXPECT_EQ(steps(), nlohmann::json({"active", "pending", "pending", "pending"}));
  EXPECT_EQ(textOf("uac"), "");
  // While connecting, the ring spins with the uisp animation and steps change over 0.2s;
  // keepScreenshot waits for such transitions to finish.
  EXPECT_EQ(inPage("getComputedStyle(document.getElementById('ring')).animationName"), "uisp");
  EXPECT_EQ(inPage("getComputedStyle(document.querySelector('.step')).transitionDuration"), "0.2s");
  expectFitsItsWindow();
  keepScreenshot("progresso-passo-0");

  // Each entry holds the step sent, the states expected after it and the note expected in #uac.
  // Only step 1 shows the permission note.
  struct Step {
    int step;
    nlohmann::json shown;
    std::string note;
  } sequence[] = {
      {1,
       {"done ✓", "active", "pending", "pending"},
       "Confirme a janela de permissão do Windows (UAC)."},
      {2, {"done ✓", "done ✓", "active", "pending"}, ""},
      {3, {"done ✓", "done ✓", "done ✓", "active"}, ""},
      // Beyond the last step every step is done, and the title stays.
      {4, {"done ✓", "done ✓", "done ✓", "done ✓"}, ""},
  };
  for (const Step& s : sequence) {
    SCOPED_TRACE(s.step);
    // uiProgStep is handled on the UI thread. The test drains it, then waits until the count of
    // done steps is min(step, 4); step 4 gives 4 because there are only four steps.
    uiProgStep(h, s.step);
    drainUIThread();
    EXPECT_TRUE(browser().waitInPage("document.querySelectorAll('#steps .step.done').length===" +
                                     std::to_string(std::min(s.step, 4))));
    EXPECT_EQ(steps(), s.shown);
    EXPECT_EQ(textOf("uac"), s.note);
    EXPECT_EQ(textOf("title"), "Conectando...");
    keepScreenshot("progresso-passo-" + std::to_string(s.step));
  }
  // A step sent just before uiProgDone must not leave any step undone. Done marks all four, sets
  // the title and clears the note.
  uiProgStep(h, 1);
  uiProgDone(h);
  drainUIThread();
  EXPECT_TRUE(browser().waitInPage("document.getElementById('ring').classList.contains('done')"));
  EXPECT_EQ(steps(), nlohmann::json({"done ✓", "done ✓", "done ✓", "done ✓"}));
  EXPECT_EQ(textOf("title"), "Conectado!");
  EXPECT_EQ(textOf("uac"), "");
  // The spin stops once the ring is done.
  EXPECT_EQ(inPage("getComputedStyle(document.getElementById('ring')).animationName"), "none");
  keepScreenshot("progresso-conectado");
  // CloseWait closes the screen and waits; the handle stays in use below to show that later calls
  // are ignored.
  h.CloseWait();
  drainUIThread();
  // Steps for a closed screen do nothing.
  uiProgStep(h, 2);
  uiProgDone(h);
  // An empty handle is accepted as well.
  uiProgStep(uiHandle{}, 1);
  EXPECT_FALSE(browser().visible());
}

TEST_F(Connection, ProgressForAHostileOrEmptyName) {
  // Three names: hostile text joined to the 2,000-character name, a placeholder, and an empty
  // name.
  for (const std::string& site : {kHostile + kLongName, std::string("__SITE__"), std::string()}) {
    uiHandle h = uiConnectingOpen(site);
    waitForPage("!!document.getElementById('steps')");
    EXPECT_EQ(textOf("site"), site);
    // No child elements inside #site, so the name went in as text, not markup.
    EXPECT_EQ(inPage("document.querySelectorAll('#site *').length"), 0);
    expectFitsItsWindow();
    if (site.empty()) keepScreenshot("progresso-sem-nome");
    // Only the hostile and long name is over 100 characters, so it alone gets this screenshot.
    if (site.size() > 100) keepScreenshot("progresso-nome-hostil");
    browser().pressCloseButton();  // the flow goes on unseen
    // Closing the window sets the handle's Done signal; the test waits for it before the next
    // name.
    EXPECT_TRUE(h.Done()->waitFor(std::chrono::seconds(15)));
    drainUIThread();
  }
}

// A row appears only for a value that is present. The uplink row appears only for a known kind:
// wifi, modem and ethernet each have a label, while satellite adds nothing.
TEST_F(Connection, SuccessShowsARowForEachKnownValue) {
  struct Case {
    std::string shot, routerIP, notebookIP, wanKind;
    std::vector<std::string> rows;
  } cases[] = {
      {"sucesso-wifi",
       "192.168.50.1",
       "192.168.50.200",
       "wifi",
       {"IP do roteador|192.168.50.1", "IP deste notebook|192.168.50.200",
        "Conexão do roteador|📶 Wi-Fi"}},
      {"sucesso-modem",
       "192.168.50.1",
       "",
       "modem",
       {"IP do roteador|192.168.50.1", "Conexão do roteador|📡 Modem 4G"}},
      {"sucesso-cabo",
       "",
       "10.0.0.7",
       "ethernet",
       {"IP deste notebook|10.0.0.7", "Conexão do roteador|🔌 Cabo"}},
      // No LAN address, no industrial IP and an unknown uplink: no rows at all.
      {"sucesso-sem-linhas", "", "", "satellite", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    Screen<Error> screen(
        [&] { return uiConnSuccess("Fábrica Norte", c.routerIP, c.notebookIP, c.wanKind); });
    waitForPage("!!document.querySelector('.badge.ok')");
    expectWindow(u"Orvane Connect", 400, 480);
    EXPECT_EQ(inPage("document.querySelector('.badge').textContent"), "✓");
    EXPECT_EQ(inPage("document.querySelector('.title').textContent"), "Conectado com sucesso");
    EXPECT_EQ(textOf("site"), "Fábrica Norte");
    // Each row is read as label|value from its first two children.
    EXPECT_EQ(inPage("[...document.querySelectorAll('.row')].map(r=>r.children[0].textContent+'|'"
                     "+r.children[1].textContent)"),
              nlohmann::json(c.rows));
    expectFitsItsWindow();
    keepScreenshot(c.shot);
    ASSERT_FALSE(browser().click(".btn.primary"));  // "Concluir"
    EXPECT_FALSE(screen.result());
  }
  // No case pressed "Abrir painel", so nothing was launched.
  EXPECT_TRUE(started().empty());
}

TEST_F(Connection, SuccessOpensThePanelAndShowsHostileValuesLiterally) {
  Config c = loadConfig();
  c.PanelURL = "https://painel.orvane.test";
  saveConfig(c);
  Screen<Error> screen([] {
    // The router value carries markup, and the notebook value tries to close a script string and
    // set the title; both must show literally.
    return uiConnSuccess(kLongName, "1.2.3.4<b>&</b>__LABEL__",
                         "\"__VALUE__\";document.title='INJECTED';var q=", "modem");
  });
  waitForPage("!!document.querySelector('.badge.ok')");
  EXPECT_EQ(textOf("site"), kLongName);
  EXPECT_EQ(inPage("[...document.querySelectorAll('.row .v')].map(e=>e.textContent)"),
            nlohmann::json({"1.2.3.4<b>&</b>__LABEL__",
                            "\"__VALUE__\";document.title='INJECTED';var q=", "📡 Modem 4G"}));
  EXPECT_EQ(inPage("[...document.querySelectorAll('.row .k')].map(e=>e.textContent)"),
            nlohmann::json({"IP do roteador", "IP deste notebook", "Conexão do roteador"}));
  // The title is unchanged, so the notebook value never ran as script.
  EXPECT_NE(inPage("document.title"), "INJECTED");
  EXPECT_EQ(inPage("document.querySelectorAll('.rows b').length"), 0);
  expectFitsItsWindow();
  keepScreenshot("sucesso-valores-hostis");
  EXPECT_EQ(inPage("document.querySelector('.btn.ghost').textContent"), "Abrir painel");
  ASSERT_FALSE(browser().click(".btn.ghost"));
  EXPECT_FALSE(screen.result());
  std::vector<std::string> opened = started();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].ends_with("https://painel.orvane.test/devices")) << opened[0];
}

// The primary button returns true (try again). The ghost button and the window's close button both
// return false. An empty site drops the "com o ..." part from the message.
TEST_F(Connection, FailureShowsTheCodeAndAsksForAnotherTry) {
  struct Case {
    std::string site, press, shot, message;
    bool retry;
  } cases[] = {
      {"Fábrica Norte", "retry", "falha",
       "Não foi possível estabelecer a conexão com o Fábrica Norte.", true},
      {"", "fechar", "falha-sem-roteador", "Não foi possível estabelecer a conexão.", false},
      {"Usina", "close", "", "Não foi possível estabelecer a conexão com o Usina.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press);
    // uiConnFail blocks until answered and returns the retry choice in a Result.
    Screen<Result<bool>> screen([&] {
      return uiConnFail(c.site, "E-103",
                        "A permissão do Windows foi negada ou o túnel não pôde ser instalado.");
    });
    // The code element filling with text serves as the page's readiness signal.
    waitForPage("document.getElementById('cd').textContent.length>0");
    expectWindow(u"Orvane Connect", 400, 460);
    EXPECT_EQ(inPage("document.querySelector('.badge').textContent"), "✕");
    EXPECT_EQ(inPage("document.querySelector('.title').textContent"), "Falha ao conectar");
    EXPECT_EQ(textOf("fm"), c.message);
    EXPECT_EQ(textOf("cd"), "E-103");
    EXPECT_EQ(textOf("ds"), "A permissão do Windows foi negada ou o túnel não pôde ser instalado.");
    EXPECT_EQ(inPage("document.querySelector('.hint').textContent"),
              "Consulte este código no manual do roteador.");
    // The code must not wrap, so it stays on one line.
    EXPECT_EQ(inPage("getComputedStyle(document.getElementById('cd')).whiteSpace"), "nowrap");
    expectFitsItsWindow();
    if (!c.shot.empty()) keepScreenshot(c.shot);
    if (c.press == "retry") {
      ASSERT_FALSE(browser().click(".btn.primary"));
    } else if (c.press == "fechar") {
      ASSERT_FALSE(browser().click(".btn.ghost"));
    } else {
      browser().pressCloseButton();
    }
    Result<bool> retry = screen.result();
    EXPECT_FALSE(retry.err);
    EXPECT_EQ(retry.value, c.retry);
  }
}

TEST_F(Connection, FailureWithHostileOrEmptyTexts) {
  Screen<Result<bool>> screen([] { return uiConnFail(kHostile, kHostile, kLongName); });
  waitForPage("document.getElementById('cd').textContent.length>0");
  EXPECT_EQ(textOf("fm"), "Não foi possível estabelecer a conexão com o " + kHostile + ".");
  EXPECT_EQ(textOf("cd"), kHostile);
  EXPECT_EQ(textOf("ds"), kLongName);
  EXPECT_EQ(inPage("document.querySelectorAll('b').length"), 0);
  expectFitsItsWindow();
  keepScreenshot("falha-textos-hostis");
  ASSERT_FALSE(browser().click(".btn.primary"));
  // The primary button still returns true with hostile texts.
  EXPECT_TRUE(screen.result().value);

  Screen<Result<bool>> empty([] { return uiConnFail("", "", ""); });
  // Code and details are empty here, so the wait looks for the elements themselves instead of
  // their text.
  waitForPage("!!document.getElementById('cd')&&!!document.querySelector('.btn.ghost')");
  EXPECT_EQ(textOf("cd"), "");
  EXPECT_EQ(textOf("ds"), "");
  expectFitsItsWindow();
  keepScreenshot("falha-vazia");
  ASSERT_FALSE(browser().click(".btn.ghost"));
  EXPECT_FALSE(empty.result().value);
}

// The progress screen has nothing to press, and nothing on it ends the flow (Escape
// neither); a screen reader hears the permission note and "Conectado!" as they come, is
// told which step is under way, and that a step is done.
TEST_F(Connection, TheProgressIsReadOutAsItAdvances) {
  uiHandle h = uiConnectingOpen("Fábrica Norte");
  ASSERT_TRUE(h.d);
  waitForPage("!!document.getElementById('steps')");
  // Title and permission note are polite live regions, so changes to them are read out as they
  // come.
  EXPECT_EQ(accessibleProperty(accessibleNodeOf("document.getElementById('title')"), "live"),
            "polite");
  EXPECT_EQ(accessibleProperty(accessibleNodeOf("document.getElementById('uac')"), "live"),
            "polite");
  // The progress screen has no tab stops, and Escape leaves the flow running, as Done stays unset.
  EXPECT_EQ(tabStops(), std::vector<std::string>{});
  pressKeys({"Escape"});
  EXPECT_FALSE(h.Done()->isSet());

  // The text of the step marked aria-current=step, as a list: one entry while connecting, none
  // once done.
  auto current = [] {
    return inPage(
        "[...document.querySelectorAll('#steps [aria-current=step] .txt')]"
        ".map(e=>e.textContent)");
  };
  // Reads the count of done steps first, then the accessible role and name of each done mark by
  // index, giving entries such as "image concluído".
  auto doneMarks = [] {
    nlohmann::json names = nlohmann::json::array();
    int count = inPage("document.querySelectorAll('#steps .step.done').length").get<int>();
    for (int i = 0; i < count; ++i) {
      nlohmann::json mark = accessibleNodeOf(
          "document.querySelectorAll('#steps .step.done .mark')[" + std::to_string(i) + "]");
      names.push_back(mark["role"]["value"].get<std::string>() + " " +
                      mark["name"]["value"].get<std::string>());
    }
    return names;
  };
  EXPECT_EQ(current(), nlohmann::json({"Obtendo configuração segura"}));
  EXPECT_EQ(doneMarks(), nlohmann::json::array());
  uiProgStep(h, 1);
  // Step 1 brings the permission note; waiting for it ensures the step has reached the page.
  EXPECT_TRUE(browser().waitInPage("document.getElementById('uac').textContent.length>0"));
  EXPECT_EQ(current(), nlohmann::json({"Estabelecendo túnel com o roteador"}));
  EXPECT_EQ(doneMarks(), nlohmann::json({"image concluído"}));
  expectReadableAndLegible("progresso-passo-1");
  uiProgDone(h);
  EXPECT_TRUE(browser().waitInPage("document.getElementById('title').textContent==='Conectado!'"));
  EXPECT_EQ(current(), nlohmann::json::array());
  EXPECT_EQ(doneMarks(), nlohmann::json(std::vector<std::string>(4, "image concluído")));
  expectReadableAndLegible("progresso-conectado");
  h.CloseWait();
  drainUIThread();
}

// The success screen: "Concluir" has the keyboard and Escape does what it does; "Abrir
// painel" is one Shift+Tab away.
TEST_F(Connection, TheKeyboardAloneEndsTheSuccessScreen) {
  // The panel address is saved so "Abrir painel" has a target to launch.
  Config c = loadConfig();
  c.PanelURL = "https://painel.orvane.test";
  saveConfig(c);
  // Tab stops are "Abrir painel" and "Concluir", with focus on "Concluir". Shift+Tab moves to
  // "Abrir painel": Enter or Space launches the panel and closes, while Escape closes without
  // launching.
  struct Case {
    std::vector<std::string> keys;
    bool panelOpened;
  } cases[] = {
      {{"Enter"}, false},
      {{"Escape"}, false},
      {{"Shift+Tab", "Enter"}, true},
      {{"Shift+Tab", "Space"}, true},
      {{"Shift+Tab", "Escape"}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.keys.front() + " ... " + k.keys.back());
    const size_t before = started().size();
    Screen<Error> screen(
        [] { return uiConnSuccess("Fábrica Norte", "192.168.50.1", "192.168.50.200", "wifi"); });
    waitForPage(
        "!!document.querySelector('.badge.ok')&&document.getElementById('site')"
        ".textContent.length>0");
    EXPECT_EQ(initialFocus(), "button Concluir");
    if (&k == &cases[0]) {
      EXPECT_EQ(accessibleDescription(accessibleNodeOf("document.activeElement")),
                "Conectado com sucesso Fábrica Norte");
      expectReadableAndLegible("sucesso-wifi");
      EXPECT_EQ(tabStops(), (std::vector<std::string>{"button Abrir painel", "button Concluir"}));
      pressKeys({"Shift+Tab"});  // back to "Concluir"
    }
    pressKeys(k.keys);
    EXPECT_FALSE(screen.result());
    // Each case launches the panel at most once, and only when "Abrir painel" is pressed.
    EXPECT_EQ(started().size() - before, k.panelOpened ? 1u : 0u);
  }
}

// The failure screen: "Tentar de novo" has the keyboard, read out with the failure;
// Escape does what "Fechar" does.
TEST_F(Connection, TheKeyboardAloneAnswersTheFailureScreen) {
  // Tab stops are "Fechar" and "Tentar de novo", with focus on "Tentar de novo". Shift+Tab then
  // Enter answers "Fechar" (false). Shift+Tab, Tab, Enter goes back to "Tentar de novo" (true).
  struct Case {
    std::vector<std::string> keys;
    bool retry;
  } cases[] = {
      {{"Enter"}, true},
      {{"Space"}, true},
      {{"Escape"}, false},
      {{"Shift+Tab", "Enter"}, false},
      {{"Shift+Tab", "Tab", "Enter"}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.keys.front() + " ... " + k.keys.back());
    Screen<Result<bool>> screen([] {
      return uiConnFail("Fábrica Norte", "E-105", "O túnel foi instalado mas não iniciou.");
    });
    waitForPage("document.getElementById('cd').textContent.length>0");
    EXPECT_EQ(initialFocus(), "button Tentar de novo");
    if (&k == &cases[0]) {
      // The focused button's description joins the title, the message, the code and the details,
      // so a screen reader hears the failure with the button.
      EXPECT_EQ(accessibleDescription(accessibleNodeOf("document.activeElement")),
                "Falha ao conectar Não foi possível estabelecer a conexão com o Fábrica Norte. "
                "E-105 O túnel foi instalado mas não iniciou.");
      expectReadableAndLegible("falha");
      EXPECT_EQ(tabStops(), (std::vector<std::string>{"button Fechar", "button Tentar de novo"}));
      pressKeys({"Shift+Tab"});  // back to "Tentar de novo"
    }
    pressKeys(k.keys);
    Result<bool> retry = screen.result();
    EXPECT_FALSE(retry.err);
    EXPECT_EQ(retry.value, k.retry);
  }
}

}  // namespace
}  // namespace orvane
