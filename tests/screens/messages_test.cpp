// The message and confirmation dialogs in the real browser, used as a person does.
#include "screens/ui_screens.h"
#include "tests/screens/keyboard.h"
#include "tests/screens/screen_fixture.h"

namespace orvane {
namespace {

using Messages = ScreenTest;

// The selector sits inside single quotes unescaped, so it must contain none. The property is a
// camelCase CSS name such as "backgroundColor", and computed colours come back as "rgb(r, g, b)".
std::string style(const std::string& selector, const std::string& property) {
  return inPage("getComputedStyle(document.querySelector('" + selector + "'))." + property);
}

TEST_F(Messages, EachKindHasItsBadgeAndButtonAndOKEndsIt) {
  struct Case {
    // kind is what showMsg gets, and shownAs is the class the badge is expected to carry.
    // buttonColour is OK's computed background.
    std::string kind, shownAs, icon, buttonColour;
  } cases[] = {
      {"success", "success", "✓", "rgb(47, 163, 107)"},
      {"error", "error", "✕", "rgb(192, 57, 43)"},
      {"info", "info", "ⓘ", "rgb(242, 130, 35)"},
      {"warning", "info", "ⓘ", "rgb(242, 130, 35)"},  // any other kind shows as info
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // c is captured by reference, which holds because result() is read within the same iteration.
    Screen<void> screen([&] {
      showMsg(c.kind, "Conta desconectada", "Clique em Conectar para entrar com outra conta.");
    });
    waitForPage("!!document.querySelector('.okbtn')");
    expectWindow(u"Orvane Connect", 380, 400);
    // The class list must be exactly "badge" plus the kind shown, so any extra class fails.
    EXPECT_EQ(inPage("document.querySelector('.badge').className"), "badge " + c.shownAs);
    EXPECT_EQ(inPage("document.querySelector('.badge').textContent"), c.icon);
    EXPECT_EQ(style(".okbtn", "backgroundColor"), c.buttonColour);
    EXPECT_EQ(inPage("document.querySelector('.okbtn').textContent"), "OK");
    EXPECT_EQ(textOf("t"), "Conta desconectada");
    EXPECT_EQ(textOf("m"), "Clique em Conectar para entrar com outra conta.");
    expectFitsItsWindow();
    keepScreenshot("mensagem-" + c.kind);
    ASSERT_FALSE(browser().click(".okbtn"));
    screen.result();
  }
}

TEST_F(Messages, HostileAndLongTextsShowLiterallyWithTheirLineBreaks) {
  Screen<void> screen([] { showMsg("error", kHostile, "Primeira linha\n" + kLongName); });
  waitForPage("!!document.querySelector('.okbtn')");
  EXPECT_EQ(textOf("t"), kHostile);
  EXPECT_EQ(textOf("m"), "Primeira linha\n" + kLongName);
  // No b element may appear, which holds when the title and message went in as text and not as
  // markup.
  EXPECT_EQ(inPage("document.querySelectorAll('b').length"), 0);
  // innerText follows the rendering, unlike textContent, so its first line being "Primeira linha"
  // shows the \n is drawn as a line break. The doubled backslash hands JavaScript '\n'.
  EXPECT_EQ(inPage("document.getElementById('m').innerText.split('\\n')[0]"), "Primeira linha");
  expectFitsItsWindow();
  keepScreenshot("mensagem-texto-hostil");
  browser().pressCloseButton();  // the window's close button ends it like OK
  screen.result();
}

TEST_F(Messages, EmptyTitleAndMessage) {
  Screen<void> screen([] { showMsg("", "", ""); });
  waitForPage("!!document.querySelector('.okbtn')");
  EXPECT_EQ(textOf("t"), "");
  EXPECT_EQ(textOf("m"), "");
  // An empty kind falls back to info, like any other unknown kind.
  EXPECT_EQ(inPage("document.querySelector('.badge').className"), "badge info");
  keepScreenshot("mensagem-vazia");
  ASSERT_FALSE(browser().click(".okbtn"));
  screen.result();
}

TEST_F(Messages, ConfirmationsAskTheirQuestionAndAnswerOnlyTheConfirmButton) {
  // The site's quotes and angle brackets must come back literally inside the question.
  const std::string siteMsg =
      "A conexão com o Usina <Sul> & \"Cia\" será encerrada. Você pode reconectar a qualquer "
      "momento pela bandeja.";
  const std::string discMsg =
      "A conexão será encerrada. Você pode reconectar a qualquer momento pela bandeja.";
  struct Case {
    // press is a selector to click, or "cancel" for the ghost button, or "close" for the window's
    // close button. An empty shot keeps no picture.
    std::string kind, site, icon, title, message, label, press, shot;
    bool confirmed;
  } cases[] = {
      {"disc", "Usina <Sul> & \"Cia\"", "🔌", "Desconectar do roteador?", siteMsg, "Desconectar",
       "#b", "confirmacao-desconectar", true},
      {"disc", "", "🔌", "Desconectar do roteador?", discMsg, "Desconectar", "cancel", "", false},
      {"logout", "Usina Sul", "👤", "Sair da conta?",
       "A conexão será encerrada e você precisará entrar novamente para usar o Orvane Connect.",
       "Sair da conta", "#b", "confirmacao-sair-da-conta", true},
      {"quit", "", "⏻", "Sair do Orvane Connect?",
       "A conexão VPN será encerrada e o aplicativo será fechado. Para reconectar, abra o Orvane "
       "Connect novamente.",
       "Encerrar e sair", "close", "confirmacao-fechar-app", false},
      // Any other kind asks the disconnect question, without the site.
      {"outra", "Usina Sul", "🔌", "Desconectar do roteador?", discMsg, "Desconectar", "#b", "",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind + " " + c.press);
    Screen<Result<bool>> screen([&] { return uiConfirm(c.kind, c.site); });
    // The confirm button gets its label once the page is filled, so waiting for it avoids reading
    // an empty title.
    waitForPage("document.getElementById('b').textContent.length>0");
    expectWindow(u"Orvane Connect", 380, 320);
    EXPECT_EQ(inPage("document.querySelector('.badge').textContent"), c.icon);
    EXPECT_EQ(textOf("t"), c.title);
    EXPECT_EQ(textOf("m"), c.message);
    EXPECT_EQ(textOf("b"), c.label);
    EXPECT_EQ(inPage("document.querySelector('.foot .btn').textContent"), "Cancelar");
    // The confirm button has the error red for every kind, the same colour as an error message's
    // OK.
    EXPECT_EQ(style("#b", "backgroundColor"), "rgb(192, 57, 43)");
    expectFitsItsWindow();
    if (!c.shot.empty()) keepScreenshot(c.shot);
    if (c.press == "cancel") {
      ASSERT_FALSE(browser().click(".btn.ghost"));
    } else if (c.press == "close") {
      browser().pressCloseButton();
    } else {
      ASSERT_FALSE(browser().click(c.press));
    }
    Result<bool> answer = screen.result();
    EXPECT_FALSE(answer.err);
    // Only a click on #b confirms; Cancelar and the close button both give false without an error.
    EXPECT_EQ(answer.value, c.confirmed);
  }
}

TEST_F(Messages, AskConfirmGivesThePagesAnswer) {
  // askConfirm gives a bare bool, which is true here because the confirm button was clicked.
  Screen<bool> screen([] { return askConfirm("quit", ""); });
  waitForPage("document.getElementById('b').textContent.length>0");
  ASSERT_FALSE(browser().click("#b"));
  EXPECT_TRUE(screen.result());
}

// With the keyboard alone: OK has the keyboard as soon as the message shows, and a screen
// reader reads the message with it.
TEST_F(Messages, TheKeyboardAloneEndsAMessage) {
  const std::vector<std::vector<std::string>> ways = {
      {"Enter"}, {"Space"}, {"Escape"}, {"Tab", "Tab", "Enter"}};
  for (const std::vector<std::string>& keys : ways) {
    SCOPED_TRACE(keys.front() + " ... " + keys.back());
    Screen<void> screen(
        [] { showMsg("error", "Falha na atualização", "A permissão do Windows foi negada."); });
    waitForPage("document.getElementById('t').textContent.length>0");
    EXPECT_EQ(initialFocus(), "button OK");
    // Only the first way also checks the description, the tree and the Tab round, so they run
    // once.
    if (keys == ways.front()) {
      // OK's description is the title and the message joined by one space.
      EXPECT_EQ(accessibleDescription(accessibleNodeOf("document.querySelector('.okbtn')")),
                "Falha na atualização A permissão do Windows foi negada.");
      expectReadableAndLegible("mensagem-erro");
      EXPECT_EQ(tabStops(), std::vector<std::string>{"button OK"});
      // tabStops leaves the keyboard outside the controls; one Tab brings it back to OK. The same
      // holds in the fourth way, where with OK as the only stop the first Tab leaves it and the
      // second returns.
      pressKeys({"Tab"});
    }
    pressKeys(keys);
    screen.result();
  }
}

// Every question here ends the connection: "Cancelar" has the keyboard, so that Enter
// never confirms by accident, and Escape cancels; Tab reaches the confirm button.
TEST_F(Messages, TheKeyboardAloneAnswersAConfirmation) {
  struct Case {
    std::string kind;
    std::vector<std::string> keys;
    bool confirmed;
  } cases[] = {
      {"quit", {"Enter"}, false},         {"logout", {"Space"}, false},
      {"disc", {"Escape"}, false},        {"quit", {"Tab", "Enter"}, true},
      {"logout", {"Tab", "Space"}, true}, {"disc", {"Tab", "Shift+Tab", "Enter"}, false},
      {"disc", {"Tab", "Escape"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind + " " + c.keys.front() + " ... " + c.keys.back());
    Screen<Result<bool>> screen([&] { return uiConfirm(c.kind, "Usina Sul"); });
    waitForPage("document.getElementById('b').textContent.length>0");
    EXPECT_EQ(initialFocus(), "button Cancelar");
    // Addresses are compared so that only the first case, which is "quit", runs the checks below.
    if (&c == &cases[0]) {
      EXPECT_EQ(accessibleDescription(accessibleNodeOf("document.activeElement")),
                "Sair do Orvane Connect? A conexão VPN será encerrada e o aplicativo será "
                "fechado. Para reconectar, abra o Orvane Connect novamente.");
      keepScreenshot("confirmacao-teclado-cancelar");  // its focus ring shows from the start
      expectReadableAndLegible("confirmacao-fechar-app");
      EXPECT_EQ(tabStops(),
                (std::vector<std::string>{"button Cancelar", "button Encerrar e sair"}));
      pressKeys({"Tab"});  // back to "Cancelar"
    }
    pressKeys(c.keys);
    Result<bool> answer = screen.result();
    EXPECT_FALSE(answer.err);
    EXPECT_EQ(answer.value, c.confirmed);
  }
}

}  // namespace
}  // namespace orvane
