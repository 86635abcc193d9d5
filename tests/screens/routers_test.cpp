// The router picker and the screen for an account without routers, used as a person does.
#include "screens/ui_screens.h"
#include "tests/screens/keyboard.h"
#include "tests/screens/screen_fixture.h"

namespace orvane {
namespace {

using Routers = ScreenTest;

// Builds a backend device from an id, a name and an online flag. The tests keep these in a vector
// and compare the pointer the picker returns with `&devices[i]`, so the result must point into
// that same vector.
backendDevice router(std::string id, std::string name, bool online) {
  backendDevice d;
  d.ID = std::move(id);
  d.Name = std::move(name);
  d.Online = online;
  return d;
}

// A page condition for `waitForPage`: `!!` turns the list element, or null, into true or false, so
// it holds once `#list` exists.
const char* kPicker = "!!document.getElementById('list')";

// CSS `nth-child` counts from 1, so the 0-based index is shifted: `card(0)` gives `:nth-child(1)`
// and `card(59)` gives `:nth-child(60)`.
std::string card(int index) { return "#list .card:nth-child(" + std::to_string(index + 1) + ")"; }

TEST_F(Routers, ConectarWaitsForACardAndReturnsTheChosenRouter) {
  // The second name mixes `<`, `&` and quotes, so the page must show it as text and not parse it
  // as markup or break the script that carries it.
  std::vector<backendDevice> devices = {router("rt-001", "Fábrica Norte", true),
                                        router("rt-002", "Galpão <2> & \"Sul\"", false),
                                        router("rt-003", "Usina Leste", true)};
  // The picker runs inside `Screen`, and the test later asks `screen.result()` for its answer.
  // `devices` is captured by reference, so the pointer that comes back can be checked against the
  // vector's own elements.
  Screen<Result<const backendDevice*>> screen([&] { return uiPickDevice(devices); });
  waitForPage(kPicker);
  expectWindow(u"Orvane Connect", 440, 520);
  EXPECT_EQ(inPage("document.querySelector('.lead').textContent"),
            "Selecione o roteador ao qual deseja conectar:");
  EXPECT_EQ(inPage("[...document.querySelectorAll('#list .name')].map(e=>e.textContent)"),
            nlohmann::json({"Fábrica Norte", "Galpão <2> & \"Sul\"", "Usina Leste"}));
  EXPECT_EQ(inPage("[...document.querySelectorAll('#list .pill')].map(e=>e.textContent)"),
            nlohmann::json({"Online", "Offline", "Online"}));
  EXPECT_EQ(inPage("document.querySelector('#list .card').dataset.id"), "rt-001");
  EXPECT_EQ(inPage("document.getElementById('ok').disabled"), true);
  expectFitsItsWindow();
  keepScreenshot("roteadores");

  // `click` returns an error value, and false means the click was delivered. While nothing is
  // chosen, `#ok` is disabled, and the `returned()` check further down shows this click did not
  // end the screen.
  ASSERT_FALSE(browser().click("#ok"));  // disabled: nothing happens
  // Two cards are clicked in turn. Only the last click stays selected: exactly one `.sel` card,
  // with id `rt-002`.
  ASSERT_FALSE(browser().click(card(2)));
  ASSERT_FALSE(browser().click(card(1)));  // an offline router can be chosen too
  EXPECT_EQ(inPage("document.querySelectorAll('#list .card.sel').length"), 1);
  EXPECT_EQ(inPage("document.querySelector('#list .card.sel').dataset.id"), "rt-002");
  EXPECT_EQ(inPage("document.getElementById('ok').disabled"), false);
  EXPECT_EQ(inPage("getComputedStyle(document.querySelector('.card.sel')).borderTopColor"),
            "rgb(242, 130, 35)");
  keepScreenshot("roteadores-selecionado");
  // Choosing a card alone does not end the screen; only `#ok` does.
  EXPECT_FALSE(screen.returned());
  ASSERT_FALSE(browser().click("#ok"));
  Result<const backendDevice*> chosen = screen.result();
  EXPECT_FALSE(chosen.err);
  // The result is the address of `devices[1]` itself, not that of an equal copy.
  EXPECT_EQ(chosen.value, &devices[1]);
}

TEST_F(Routers, DoubleClickChoosesAndDuplicatesGiveTheRightRouter) {
  // Two routers of the same name and state are told apart by their ids; two of the same
  // id are the same router for the backend, and the first of them is returned.
  std::vector<backendDevice> devices = {
      router("rt-001", "Usina", true), router("rt-002", "Usina", true),
      router("rt-dup", "Primeiro", false), router("rt-dup", "Segundo", false)};
  // Each case gives the card that is double-clicked and the index of the device expected back.
  // `{1,1}` shows that the two routers named "Usina" are told apart by id. `{3,2}` clicks
  // "Segundo" but gets `devices[2]`, the first device with id `rt-dup`.
  struct Case {
    int card;
    int expected;
  } cases[] = {{1, 1}, {0, 0}, {3, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card);
    Screen<Result<const backendDevice*>> screen([&] { return uiPickDevice(devices); });
    // Waiting until all four cards exist keeps the double click from landing on a list that is
    // still being built.
    waitForPage(kPicker + std::string("&&document.querySelectorAll('#list .card').length===4"));
    ASSERT_FALSE(browser().doubleClick(card(c.card)));
    EXPECT_EQ(screen.result().value, &devices[c.expected]);
  }
}

TEST_F(Routers, CancelTheCloseButtonAndAnUnknownIdChooseNothing) {
  std::vector<backendDevice> devices = {router("a", "A", true), router("b", "B", false)};
  // The three ways out are the ghost button, the window's close button and `goPick` with an id
  // that matches no device. Each starts by choosing card 0, so the check shows that a choice
  // already made is dropped: there is no error and the value is null.
  for (std::string how : {"cancel", "close", "unknown"}) {
    Screen<Result<const backendDevice*>> screen([&] { return uiPickDevice(devices); });
    waitForPage(kPicker);
    ASSERT_FALSE(browser().click(card(0)));
    if (how == "cancel") {
      ASSERT_FALSE(browser().click(".btn.ghost"));
    } else if (how == "close") {
      browser().pressCloseButton();
    } else {
      inPage("goPick('c')");  // an id of no router in the list
    }
    Result<const backendDevice*> chosen = screen.result();
    EXPECT_FALSE(chosen.err) << how;
    EXPECT_EQ(chosen.value, nullptr) << how;
  }
}

TEST_F(Routers, ALongListScrollsAndItsLastRouterCanBeChosen) {
  std::vector<backendDevice> devices;
  // Sixty routers, with every index divisible by 3 (0, 3, …, 57) offline. That makes 20 offline
  // routers, so both pill states appear in the long list.
  for (int i = 0; i < 60; ++i) {
    devices.push_back(
        router("rt-" + std::to_string(i), "Roteador " + std::to_string(i), i % 3 != 0));
  }
  Screen<Result<const backendDevice*>> screen([&] { return uiPickDevice(devices); });
  waitForPage(kPicker);
  EXPECT_EQ(inPage("document.querySelectorAll('#list .card').length"), 60);
  // `scrollHeight` larger than `clientHeight` shows the list scrolls inside a window that did not
  // grow to hold all sixty cards.
  EXPECT_GT(inPage("document.getElementById('list').scrollHeight").get<int>(),
            inPage("document.getElementById('list').clientHeight").get<int>());
  // The window grew no taller than the work area allows; the footer stays in view.
  expectFitsItsWindow();
  EXPECT_LE(inPage("document.querySelector('.foot').getBoundingClientRect().bottom").get<double>(),
            inPage("window.innerHeight").get<double>());
  keepScreenshot("roteadores-lista-longa");
  // Scrolls in wheel steps of 400 until the bottom is reached, with at most 40 turns. The `-1`
  // allows for fractional scroll positions that never add up exactly to `scrollHeight`.
  for (int turn = 0; turn < 40; ++turn) {
    if (inPage("document.getElementById('list').scrollTop+document.getElementById('list')"
               ".clientHeight>=document.getElementById('list').scrollHeight-1") == true) {
      break;
    }
    ASSERT_FALSE(browser().wheel("#list", 400));
  }
  // `card(59)` is the sixtieth and last card, clicked only once it has been scrolled to.
  ASSERT_FALSE(browser().click(card(59)));
  keepScreenshot("roteadores-lista-longa-fim");
  ASSERT_FALSE(browser().click("#ok"));
  EXPECT_EQ(screen.result().value, &devices[59]);
}

TEST_F(Routers, HostileAndEmptyValuesShowLiterally) {
  // The last name splits its literal after `\xe1` so the hex escape stops there; written as one
  // piece, `\xe1brica` would also take in the `b` as a hex digit. The lone byte is not valid
  // UTF-8, and the page shows it as U+FFFD.
  std::vector<backendDevice> devices = {router(kHostile, kHostile, true), router("", "", false),
                                        router("longo", kLongName, true),
                                        router("__DEVICES__", "__DEVICES__", false),
                                        router("latin1",
                                               "F\xe1"
                                               "brica",
                                               true)};
  Screen<Result<const backendDevice*>> screen([&] { return uiPickDevice(devices); });
  waitForPage(kPicker);
  EXPECT_EQ(inPage("[...document.querySelectorAll('#list .name')].map(e=>e.textContent)"),
            nlohmann::json({kHostile, "", kLongName, "__DEVICES__", "F\uFFFDbrica"}));
  // No `<b>` element inside the list means no name was turned into markup.
  EXPECT_EQ(inPage("document.querySelectorAll('#list b').length"), 0);
  expectFitsItsWindow();
  keepScreenshot("roteadores-nomes-hostis");
  ASSERT_FALSE(browser().click(card(0)));
  ASSERT_FALSE(browser().click("#ok"));
  EXPECT_EQ(screen.result().value, &devices[0]);  // the hostile id came back byte for byte

  // A second picker over the same list chooses the router whose id and name are both empty, and
  // the empty id still leads back to `devices[1]`.
  Screen<Result<const backendDevice*>> empty([&] { return uiPickDevice(devices); });
  waitForPage(kPicker);
  ASSERT_FALSE(browser().click(card(1)));
  ASSERT_FALSE(browser().click("#ok"));
  EXPECT_EQ(empty.result().value, &devices[1]);
}

TEST_F(Routers, AnEmptyListOffersOnlyCancel) {
  std::vector<backendDevice> none;
  Screen<Result<const backendDevice*>> screen([&] { return uiPickDevice(none); });
  waitForPage(kPicker);
  EXPECT_EQ(inPage("document.querySelectorAll('#list .card').length"), 0);
  EXPECT_EQ(inPage("document.getElementById('ok').disabled"), true);
  keepScreenshot("roteadores-lista-vazia");
  // With no cards, `#ok` stays disabled and this click leaves the screen running. Only the ghost
  // button ends it, with a null result.
  ASSERT_FALSE(browser().click("#ok"));
  EXPECT_FALSE(screen.returned());
  ASSERT_FALSE(browser().click(".btn.ghost"));
  EXPECT_EQ(screen.result().value, nullptr);
}

TEST_F(Routers, ASingleRouterIsTakenWithoutAsking) {
  std::vector<backendDevice> one = {router("rt-9", "Sozinho", false)};
  // `pickDevice` returns the only router at once, even though it is offline, and `uiCurrent()`
  // being null shows no dialog was opened.
  EXPECT_EQ(pickDevice(one), &one[0]);
  EXPECT_EQ(uiCurrent(), nullptr);
}

TEST_F(Routers, TheEmptyAccountOffersToBuyOrToWriteToSupport) {
  Config c = loadConfig();
  c.PanelURL = "https://painel.orvane.test";
  // The empty-account screen is run once for each button. `started()` then holds two launches in
  // click order: the panel URL with `/assinatura` for the primary button, and the support mailto
  // for the ghost one.
  for (std::string button : {".btn.primary", ".btn.ghost"}) {
    Screen<void> screen([&] { showEmptyAccount(c); });
    waitForPage("!!document.querySelector('.btn.primary')");
    expectWindow(u"Orvane Connect", 400, 430);
    EXPECT_EQ(inPage("document.querySelector('.title').textContent"),
              "Nenhum roteador na sua conta");
    EXPECT_EQ(inPage("document.querySelector('.icon').textContent"), "📡");
    EXPECT_EQ(inPage("document.querySelector('.btn.primary').textContent"), "Adquirir já");
    EXPECT_EQ(inPage("document.querySelector('.btn.ghost').textContent"), "Falar com a Orvane");
    expectFitsItsWindow();
    if (button == ".btn.primary") keepScreenshot("conta-sem-roteador");
    ASSERT_FALSE(browser().click(button));
    screen.result();
  }
  std::vector<std::string> opened = started();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_TRUE(
      opened[0].ends_with("rundll32.exe url.dll,FileProtocolHandler "
                          "https://painel.orvane.test/assinatura"))
      << opened[0];
  EXPECT_TRUE(
      opened[1].ends_with("rundll32.exe url.dll,FileProtocolHandler "
                          "mailto:suporte@orvane.com.br"))
      << opened[1];
}

// With the keyboard alone: the list is one group of radio buttons with one tab stop, which
// has the keyboard from the start; the arrows, Home and End move the choice (round from
// the last to the first), Space chooses, Enter chooses and connects, Escape cancels.
TEST_F(Routers, TheKeyboardAloneChoosesARouter) {
  std::vector<backendDevice> devices = {router("rt-001", "Fábrica Norte", true),
                                        router("rt-002", "Galpão Sul", false),
                                        router("rt-003", "Usina Leste", true)};
  // `chosen` is the index the keys should end on. Worked cases: three ArrowDowns go 0→1→2→0
  // because the choice wraps. `End, ArrowLeft, ArrowRight, Home, ArrowRight` goes 2→1→2→0→1. Two
  // Tabs after `Space` reach "Conectar" by way of "Cancelar".
  struct Case {
    std::vector<std::string> keys;
    int chosen;  // -1: nothing
  } cases[] = {
      {{"Enter"}, 0},
      {{"ArrowDown", "Enter"}, 1},
      {{"ArrowDown", "ArrowDown", "ArrowDown", "Enter"}, 0},
      {{"ArrowUp", "Enter"}, 2},
      {{"End", "ArrowLeft", "ArrowRight", "Home", "ArrowRight", "Enter"}, 1},
      {{"End", "Space", "Tab", "Tab", "Enter"}, 2},  // "Conectar"
      {{"ArrowDown", "Tab", "Enter"}, -1},           // "Cancelar"
      {{"ArrowDown", "Escape"}, -1},
      {{"Space", "Shift+Tab", "Escape"}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.front() + " ... " + c.keys.back());
    Screen<Result<const backendDevice*>> screen([&] { return uiPickDevice(devices); });
    waitForPage(kPicker + std::string("&&document.querySelectorAll('#list .card').length===3"));
    EXPECT_EQ(initialFocus(), "radio Fábrica Norte, online");
    // Comparing addresses picks out the first pass only, which also checks the accessibility tree
    // and the tab stops.
    if (&c == &cases[0]) {
      nlohmann::json group = accessibleNodeOf("document.getElementById('list')");
      EXPECT_EQ(group["role"]["value"], "radiogroup");
      EXPECT_EQ(group["name"]["value"], "Selecione o roteador ao qual deseja conectar:");
      EXPECT_EQ(accessibleProperty(accessibleNodeOf("document.activeElement"), "checked"), "false");
      expectReadableAndLegible("roteadores");
      // Nothing chosen yet: "Conectar" is not a tab stop.
      EXPECT_EQ(tabStops(),
                (std::vector<std::string>{"radio Fábrica Norte, online", "button Cancelar"}));
      pressKeys({"Tab", "ArrowDown"});
      nlohmann::json chosen = accessibleNodeOf("document.activeElement");
      EXPECT_EQ(accessibleProperty(chosen, "checked"), "true");
      EXPECT_EQ(inPage("document.querySelectorAll('[aria-checked=true]').length"), 1);
      EXPECT_EQ(tabStops(), (std::vector<std::string>{"radio Galpão Sul, offline",
                                                      "button Cancelar", "button Conectar"}));
      keepScreenshot("roteadores-teclado-escolhido");
      expectReadableAndLegible("roteadores-escolhido");
      // Leaves the first router focused and chosen, so the case's keys start from the same place
      // as in later passes; that is why the first case's Enter still returns `devices[0]`.
      pressKeys({"Tab", "Home"});  // back to the first router, which becomes the choice
    }
    pressKeys(c.keys);
    Result<const backendDevice*> chosen = screen.result();
    EXPECT_FALSE(chosen.err);
    // `-1` stands for no choice, which must come back as a null pointer without an error.
    EXPECT_EQ(chosen.value, c.chosen < 0 ? nullptr : &devices[size_t(c.chosen)]);
  }
}

// Without routers the list has no tab stop; "Cancelar" and Escape still end the screen.
TEST_F(Routers, TheKeyboardAloneLeavesAnEmptyList) {
  std::vector<backendDevice> none;
  Screen<Result<const backendDevice*>> screen([&] { return uiPickDevice(none); });
  waitForPage(kPicker);
  // With no routers, the only tab stop is "Cancelar"; "Conectar" has nothing to confirm.
  EXPECT_EQ(tabStops(), std::vector<std::string>{"button Cancelar"});
  pressKeys({"Escape"});
  EXPECT_EQ(screen.result().value, nullptr);
}

// The account without routers: "Adquirir já" has the keyboard; Escape ends the screen as
// closing its window does, opening nothing.
TEST_F(Routers, TheKeyboardAloneAnswersTheEmptyAccount) {
  Config c = loadConfig();
  c.PanelURL = "https://painel.orvane.test";
  // `opened` is the address expected at the end of the launch line, and empty means nothing may be
  // launched. `Tab, Space` moves to the second button and opens the support mailto.
  struct Case {
    std::vector<std::string> keys;
    std::string opened;
  } cases[] = {
      {{"Enter"}, "https://painel.orvane.test/assinatura"},
      {{"Tab", "Space"}, "mailto:suporte@orvane.com.br"},
      {{"Escape"}, ""},
      {{"Tab", "Escape"}, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.keys.front() + " ... " + k.keys.back());
    // `started()` keeps growing across passes, so its size is noted here and the older entries are
    // erased below, leaving only this pass's launches.
    const size_t before = started().size();
    Screen<void> screen([&] { showEmptyAccount(c); });
    waitForPage("!!document.querySelector('.btn.primary')");
    EXPECT_EQ(initialFocus(), "button Adquirir já");
    if (&k == &cases[0]) {
      EXPECT_EQ(accessibleDescription(accessibleNodeOf("document.activeElement")),
                "Nenhum roteador na sua conta Sua conta está ativa, mas ainda não há um roteador "
                "Orvane Connect vinculado a ela.");
      expectReadableAndLegible("conta-sem-roteador");
      EXPECT_EQ(tabStops(),
                (std::vector<std::string>{"button Adquirir já", "button Falar com a Orvane"}));
      // After the tab stops have been walked, this brings the focus back to "Adquirir já", so the
      // first case's Enter opens the panel URL.
      pressKeys({"Tab"});
    }
    pressKeys(k.keys);
    screen.result();
    std::vector<std::string> opened = started();
    opened.erase(opened.begin(), opened.begin() + long(before));
    if (k.opened.empty()) {
      EXPECT_TRUE(opened.empty());
    } else {
      ASSERT_EQ(opened.size(), 1u);
      // The leading space makes the address match a whole argument, not just the tail of a longer
      // one.
      EXPECT_TRUE(opened[0].ends_with(" " + k.opened)) << opened[0];
    }
  }
}

}  // namespace
}  // namespace orvane
