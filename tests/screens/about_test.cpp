// The about box and the update prompt, used as a person does.
#include <atomic>

#include "platform/fake/fake_random.h"
#include "screens/ui_screens.h"
#include "tests/screens/keyboard.h"
#include "tests/screens/screen_fixture.h"
#include "update/update.h"

namespace orvane {
namespace {

// Fixture that lets a test plant an update announcement for the about box to read; pendingUpdate
// is only touched under updateMu here.
class About : public ScreenTest {
 protected:
  // Clears the announcement when each test ends, so a version planted by one test cannot make the
  // next test's about box offer an update.
  ~About() override {
    std::lock_guard lock(updateMu);
    pendingUpdate.reset();
  }
  // Plants an announced version with its download address. The tests expect this program to be
  // 2.2.1, so an announced 2.3.0 shows as an update while 2.2.1 and 2.2 read as up to date.
  void announce(const std::string& version) {
    std::lock_guard lock(updateMu);
    pendingUpdate = latestInfo{version, "https://painel.orvane.test/downloads/setup.exe"};
  }
};

// Readiness condition for waitForPage: the element with id mid holds text. It cannot be used when
// the identifier is empty, as in the all-empty case below.
const char* kAboutPage = "document.getElementById('mid').textContent.length>0";

// Reads one computed CSS property of the first element matching selector; for example
// style(".pill", "color") gives a string such as rgb(r, g, b). The selector is pasted inside
// single quotes in the script, so it must not contain one.
std::string style(const std::string& selector, const std::string& property) {
  return inPage("getComputedStyle(document.querySelector('" + selector + "'))." + property);
}

TEST_F(About, ShowsTheStateOfTheProgramAndKeepsItselfOpenForItsLinks) {
  // The about box reads the panel address, site and machine identifier from the saved
  // configuration, so it must be saved before showAbout runs.
  Config c = loadConfig();
  c.PanelURL = "https://painel.orvane.test";
  c.ConnectedSite = "Fábrica Norte";
  c.MachineID = "a1b2c3d4e5f60718";
  saveConfig(c);
  announce("2.3.0");
  // showAbout blocks until its window closes, so Screen runs it on a task of its own while the
  // test drives the page.
  Screen<void> screen([] { showAbout(); });
  waitForPage(kAboutPage);
  // 400 CSS pixels wide and at least 530 high; expectWindow converts both to physical pixels at
  // the test browser's 120 DPI.
  expectWindow(u"Sobre o Orvane Connect", 400, 530);
  EXPECT_EQ(inPage("document.querySelector('.logo').alt"), "Orvane");
  EXPECT_EQ(inPage("document.querySelector('.ver').textContent"), "Orvane Connect · versão 2.2.1");
  EXPECT_EQ(textOf("st"), "Conectado — Fábrica Norte");
  EXPECT_EQ(style(".pill", "color"), "rgb(47, 163, 107)");
  EXPECT_EQ(textOf("up"), "⬆ Atualização disponível: v2.3.0");
  EXPECT_EQ(inPage("document.getElementById('up').className"), "up new");
  EXPECT_EQ(textOf("mid"), "a1b2c3d4e5f60718");
  // The panel row shows the address without its scheme; a port stays, as the next test's panel
  // address shows.
  EXPECT_EQ(textOf("pn"), "painel.orvane.test");
  EXPECT_EQ(inPage("[...document.querySelectorAll('.row .k')].map(e=>e.textContent)"),
            nlohmann::json({"ID desta máquina", "Painel", "Suporte"}));
  EXPECT_EQ(inPage("document.querySelectorAll('.row .v')[2].textContent"), "suporte@orvane.com.br");
  EXPECT_EQ(inPage("document.querySelectorAll('a[href]').length"), 0);  // no addresses
  EXPECT_EQ(inPage("document.querySelector('.notice').textContent"),
            "© Orvane Tecnologia Industrial Ltda.");
  expectFitsItsWindow();
  keepScreenshot("sobre-conectado-com-atualizacao");

  // click yields an Error that is empty on success. Both links are clicked while the box is open,
  // panel first and support second.
  ASSERT_FALSE(browser().click("#pn"));
  ASSERT_FALSE(browser().click(".row:nth-child(3) .link"));
  // Lets the UI thread finish both clicks before returned() is checked; without it the box could
  // look open only because the clicks were still queued.
  drainUIThread();
  EXPECT_FALSE(screen.returned());  // the links leave the about box open
  ASSERT_FALSE(browser().click(".close"));
  // Waits up to 15 seconds for showAbout to return after the close button, then drains the UI
  // thread.
  screen.result();
  std::vector<std::string> opened = started();
  // Exactly two launches, in click order. Only the end of each entry is compared, so any prefix a
  // launch carries does not matter.
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_TRUE(opened[0].ends_with("https://painel.orvane.test/devices")) << opened[0];
  EXPECT_TRUE(opened[1].ends_with("mailto:suporte@orvane.com.br")) << opened[1];
}

TEST_F(About, UpToDateDisconnectedAndAMachineIdentifierMadeOnFirstUse) {
  Config c = loadConfig();
  c.PanelURL = "https://painel.local:8080";
  saveConfig(c);
  // The fake replaces the secure random source for this scope, so the machine identifier made when
  // none is saved comes from it.
  FakeSecureRandom random;
  ScopedSeam<SecureRandom> randomSeam{replaceSecureRandom, random};
  // Three runs: no announcement, one equal to this version, and one with fewer parts (2.2). Each
  // must read as up to date. A planted announcement stays until the next one replaces it.
  for (const std::string& pending : {std::string(), std::string("2.2.1"), std::string("2.2")}) {
    SCOPED_TRACE(pending);
    if (!pending.empty()) announce(pending);  // not newer than this program
    Screen<void> screen([] { showAbout(); });
    waitForPage(kAboutPage);
    EXPECT_EQ(textOf("st"), "Desconectado");
    EXPECT_EQ(inPage("document.querySelector('.pill').className"), "pill off");
    EXPECT_EQ(style(".pill", "color"), "rgb(138, 127, 119)");
    EXPECT_EQ(textOf("up"), "✓ Você está com a versão mais recente.");
    EXPECT_EQ(inPage("document.getElementById('up').className"), "up ok");
    EXPECT_EQ(style("#up", "color"), "rgb(47, 163, 107)");
    EXPECT_EQ(textOf("pn"), "painel.local:8080");
    // The shown identifier must equal the one saved in the configuration, so it is stored when
    // made, and it must be 16 characters long.
    EXPECT_EQ(textOf("mid"), loadConfig().MachineID);
    EXPECT_EQ(textOf("mid").size(), 16u);
    if (pending.empty()) keepScreenshot("sobre-desconectado-atualizado");
    // Closes through the window's own close button, not the page's button.
    browser().pressCloseButton();
    screen.result();
  }
}

TEST_F(About, HostileAndEmptyValues) {
  // Calls the page directly so each slot gets a value with markup, quotes or no blanks. Every
  // value must appear as literal text, and the check for b elements below shows that no markup was
  // built from them.
  Screen<Error> screen(
      [] { return showAboutUI("2.2.1<b>", kHostile, true, "9.9.9\"&", kLongName, "__SUPPORT__"); });
  waitForPage(kAboutPage);
  EXPECT_EQ(inPage("document.querySelector('.ver').textContent"),
            "Orvane Connect · versão 2.2.1<b>");
  EXPECT_EQ(textOf("st"), kHostile);
  EXPECT_EQ(textOf("up"), "⬆ Atualização disponível: v9.9.9\"&");
  EXPECT_EQ(textOf("mid"), kLongName);
  EXPECT_EQ(textOf("pn"), "__SUPPORT__");
  EXPECT_EQ(inPage("document.querySelectorAll('b').length"), 0);
  expectFitsItsWindow();
  keepScreenshot("sobre-valores-hostis");
  ASSERT_FALSE(browser().click(".close"));
  // For Screen<Error>, false means the screen returned no error.
  EXPECT_FALSE(screen.result());

  // All values empty: #mid stays empty, so kAboutPage would never hold, and the wait instead looks
  // for the close button and a filled update line.
  Screen<Error> empty([] { return showAboutUI("", "", false, "", "", ""); });
  waitForPage(
      "!!document.querySelector('.close')&&document.getElementById('up').textContent.length>0");
  EXPECT_EQ(textOf("mid"), "");
  EXPECT_EQ(textOf("pn"), "");
  expectFitsItsWindow();
  keepScreenshot("sobre-vazio");
  ASSERT_FALSE(browser().click(".close"));
  EXPECT_FALSE(empty.result());
}

TEST_F(About, TheUpdatePromptShowsItsBusyStateWhileTheWorkRuns) {
  std::atomic<int> runs = 0;
  uiSignal workStarted, workMayEnd;
  // The work callback runs on another thread. It signals that it has started, then blocks on
  // workMayEnd so the test can inspect the busy page while it runs.
  Screen<Error> screen([&] {
    return uiUpdatePrompt("2.2.1", "2.3.0", [&](const uiHandle& prompt) {
      ++runs;
      workStarted.set();
      workMayEnd.wait();
      prompt.Close();  // as the update work does when it has to report a failure
    });
  });
  waitForPage("!!document.getElementById('later')");
  expectWindow(u"Orvane Connect — atualização", 400, 400);
  EXPECT_EQ(inPage("document.querySelector('.badge').textContent"), "⬆");
  EXPECT_EQ(inPage("document.querySelector('.title').textContent"), "Nova versão disponível");
  EXPECT_EQ(inPage("[...document.querySelectorAll('.chip')].map(e=>e.textContent)"),
            nlohmann::json({"v2.2.1", "v2.3.0"}));
  EXPECT_EQ(inPage("document.querySelector('.arrow').textContent"), "→");
  EXPECT_EQ(inPage("document.getElementById('msg').innerText"),
            "Ao atualizar, a conexão VPN será encerrada e o app\nreabre sozinho ao final. Leva "
            "menos de um minuto.");
  EXPECT_EQ(textOf("ok"), "Atualizar agora");
  EXPECT_EQ(textOf("later"), "Lembrar mais tarde");
  expectFitsItsWindow();
  keepScreenshot("atualizacao");

  ASSERT_FALSE(browser().click("#ok"));
  // Waits up to 15 seconds for the click to reach the work callback; only then is the busy state
  // guaranteed to be on the page.
  ASSERT_TRUE(workStarted.waitFor(std::chrono::seconds(15)));
  // While busy, the update button is disabled and holds one spinner with the download text, the
  // later button is hidden, and the message changes.
  EXPECT_EQ(inPage("document.getElementById('ok').disabled"), true);
  EXPECT_EQ(textOf("ok"), "Baixando atualização...");
  EXPECT_EQ(inPage("document.querySelectorAll('#ok .spin').length"), 1);
  EXPECT_EQ(inPage("getComputedStyle(document.getElementById('later')).display"), "none");
  EXPECT_EQ(textOf("msg"), "Não feche o aplicativo. Ele reabrirá sozinho ao final.");
  keepScreenshot("atualizacao-baixando");
  ASSERT_FALSE(browser().click("#ok"));  // disabled: no second start
  drainUIThread();
  EXPECT_FALSE(screen.returned());  // the prompt stays while the work runs
  // Releases the work; its Close ends the prompt, so result() returns without an error.
  workMayEnd.set();
  EXPECT_FALSE(screen.result());
  // The second click on the disabled button did not start the work again.
  EXPECT_EQ(runs, 1);
}

TEST_F(About, LaterClosesThePromptAndClosingDuringTheWorkLetsTheWorkGoOn) {
  std::atomic<int> runs = 0;
  // "Later" must end the prompt without ever calling the work, as runs stays 0.
  Screen<Error> later(
      [&] { return uiUpdatePrompt("2.2.1", "2.3.0", [&](const uiHandle&) { ++runs; }); });
  waitForPage("!!document.getElementById('later')");
  ASSERT_FALSE(browser().click("#later"));
  EXPECT_FALSE(later.result());
  EXPECT_EQ(runs, 0);

  uiSignal workStarted, workMayEnd, workEnded;
  Screen<Error> closed([&] {
    // Markup characters in both versions must show literally in the chips, each behind a v.
    return uiUpdatePrompt("2.2.1<", "&2.3.0", [&](const uiHandle& prompt) {
      workStarted.set();
      workMayEnd.wait();
      prompt.Close();  // too late: nothing left to close
      workEnded.set();
    });
  });
  waitForPage("!!document.getElementById('later')");
  EXPECT_EQ(inPage("[...document.querySelectorAll('.chip')].map(e=>e.textContent)"),
            nlohmann::json({"v2.2.1<", "v&2.3.0"}));
  ASSERT_FALSE(browser().click("#ok"));
  ASSERT_TRUE(workStarted.waitFor(std::chrono::seconds(15)));
  // Closing the window while the work blocks must still make the prompt return at once, without an
  // error.
  browser().pressCloseButton();
  EXPECT_FALSE(closed.result());
  // Releases the work only after the prompt has returned. workEnded shows that its Close on an
  // already closed prompt neither blocks nor stops it.
  workMayEnd.set();
  EXPECT_TRUE(workEnded.waitFor(std::chrono::seconds(15)));
}

// The about box with the keyboard alone: its links are buttons in the tab order, each read
// out with its row's label; "Fechar" has the keyboard and Escape does what it does.
TEST_F(About, TheKeyboardAloneUsesTheAboutBox) {
  // The panel address and identifier are saved so the tab stops read as their values.
  Config c = loadConfig();
  c.PanelURL = "https://painel.orvane.test";
  c.MachineID = "a1b2c3d4e5f60718";
  saveConfig(c);
  // Tab stops are the panel link, the support link and Fechar, and focus starts on Fechar. Two
  // Shift+Tab reach the panel link, and Enter opens it. One Shift+Tab reaches support, Space opens
  // it, and Tab returns to Fechar, where Enter closes.
  struct Case {
    std::vector<std::string> keys;
    std::vector<std::string> opened;  // how each address opened ends
  } cases[] = {
      {{"Enter"}, {}},
      {{"Escape"}, {}},
      {{"Shift+Tab", "Shift+Tab", "Enter", "Escape"}, {"https://painel.orvane.test/devices"}},
      {{"Shift+Tab", "Space", "Tab", "Enter"}, {"mailto:suporte@orvane.com.br"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.keys.front() + " ... " + k.keys.back());
    // started() keeps growing across cases, so only entries after this count belong to the current
    // case.
    const size_t before = started().size();
    Screen<void> screen([] { showAbout(); });
    waitForPage(kAboutPage);
    EXPECT_EQ(initialFocus(), "button Fechar");
    // Only the first case checks the accessible texts and the tab order; walking the tab stops
    // moves the focus, which the Shift+Tab then puts back.
    if (&k == &cases[0]) {
      EXPECT_EQ(accessibleDescription(accessibleNodeOf("document.getElementById('pn')")), "Painel");
      expectReadableAndLegible("sobre");
      EXPECT_EQ(tabStops(),
                (std::vector<std::string>{"button painel.orvane.test",
                                          "button suporte@orvane.com.br", "button Fechar"}));
      pressKeys({"Shift+Tab"});  // back to "Fechar"
    }
    pressKeys(k.keys);
    screen.result();
    std::vector<std::string> opened = started();
    // Drops the launches of earlier cases before comparing.
    opened.erase(opened.begin(), opened.begin() + long(before));
    ASSERT_EQ(opened.size(), k.opened.size());
    for (size_t i = 0; i < opened.size(); ++i) {
      EXPECT_TRUE(opened[i].ends_with(k.opened[i])) << opened[i];
    }
  }
}

// The update prompt with the keyboard alone. Updating ends the connection: "Lembrar mais
// tarde" has the keyboard and Escape does what it does; "Atualizar agora" is one Shift+Tab
// away, and its busy state is read out. While the update runs Escape does nothing.
TEST_F(About, TheKeyboardAloneAnswersTheUpdatePrompt) {
  // Focus starts on "Lembrar mais tarde", so Enter, Escape and Space all decline. Shift+Tab
  // reaches "Atualizar agora", where Enter or Space starts the work.
  struct Case {
    std::vector<std::string> keys;
    bool updates;
  } cases[] = {
      {{"Enter"}, false},
      {{"Escape"}, false},
      {{"Space"}, false},
      {{"Shift+Tab", "Enter"}, true},
      {{"Shift+Tab", "Space"}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.keys.front() + " ... " + k.keys.back());
    // Fresh counter and signals per case. The work captures them by reference, and they are
    // destroyed when the iteration ends.
    std::atomic<int> runs = 0;
    uiSignal workStarted, workMayEnd;
    Screen<Error> screen([&] {
      return uiUpdatePrompt("2.2.1", "2.3.0", [&](const uiHandle& prompt) {
        ++runs;
        workStarted.set();
        workMayEnd.wait();
        prompt.Close();
      });
    });
    waitForPage("!!document.getElementById('later')");
    EXPECT_EQ(initialFocus(), "button Lembrar mais tarde");
    if (&k == &cases[0]) {
      EXPECT_EQ(accessibleProperty(accessibleNodeOf("document.getElementById('msg')"), "live"),
                "polite");
      expectReadableAndLegible("atualizacao");
      EXPECT_EQ(tabStops(),
                (std::vector<std::string>{"button Atualizar agora", "button Lembrar mais tarde"}));
      pressKeys({"Shift+Tab"});  // back to "Lembrar mais tarde"
    }
    pressKeys(k.keys);
    if (k.updates) {
      ASSERT_TRUE(workStarted.waitFor(std::chrono::seconds(15)));
      EXPECT_EQ(textOf("msg"), "Não feche o aplicativo. Ele reabrirá sozinho ao final.");
      // Escape while the work runs must not close the prompt; the work's own Close ends it after
      // workMayEnd is set.
      pressKeys({"Escape"});
      EXPECT_FALSE(screen.returned());
      workMayEnd.set();
    }
    EXPECT_FALSE(screen.result());
    // The work runs once only in cases that press "Atualizar agora".
    EXPECT_EQ(runs, k.updates ? 1 : 0);
    // Set in every case, so any work still waiting is released before the signals it references
    // are destroyed.
    workMayEnd.set();
  }
}

}  // namespace
}  // namespace orvane
