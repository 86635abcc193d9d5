#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/fake/fake_system.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

// The titles of the menu as a person sees it: visible lines only, "-" for a separator,
// "(x)" after a disabled item.
std::vector<std::string> shownMenu(const TrayFacility& tray) {
  std::vector<std::string> lines;
  for (const TrayMenuEntry& e : tray.state().menu) {
    if (!e.visible) continue;
    lines.push_back(e.separator ? "-" : e.title + (e.enabled ? "" : " (x)"));
  }
  return lines;
}

TEST(TrayMenu, ItemsKeepTheirPlaceWhenHiddenAndShownAgain) {
  FakeTray tray;
  TrayItem status = tray.addItem("Status: verificando...", "");
  TrayItem update = tray.addItem("", "Baixar e instalar a nova versão");
  TrayItem ip = tray.addItem("", "");
  tray.addSeparator();
  TrayItem connect = tray.addItem("Conectar", "Ativar acesso remoto");
  status.disable();
  update.hide();
  ip.disable();
  ip.hide();
  EXPECT_EQ(shownMenu(tray),
            (std::vector<std::string>{"Status: verificando... (x)", "-", "Conectar"}));

  connect.hide();
  ip.setTitle("Rede acessível: 10.0.0.0/24");  // a title shows a hidden item
  update.show();
  connect.show();
  EXPECT_EQ(shownMenu(tray),
            (std::vector<std::string>{"Status: verificando... (x)", "",
                                      "Rede acessível: 10.0.0.0/24 (x)", "-", "Conectar"}));
  EXPECT_EQ(tray.entry(update).tooltip, "Baixar e instalar a nova versão");
}

TEST(TrayMenu, DisablingOrEnablingAHiddenItemShowsIt) {
  struct Case {
    const char* name;
    void (*change)(const TrayItem&);
    bool enabled;
  };
  const Case cases[] = {
      {"disable", [](const TrayItem& i) { i.disable(); }, false},
      {"enable", [](const TrayItem& i) { i.enable(); }, true},
      {"set title", [](const TrayItem& i) { i.setTitle("Desconectar"); }, true},
      {"hide", [](const TrayItem& i) { i.hide(); }, true},
  };
  for (const Case& c : cases) {
    FakeTray tray;
    TrayItem item = tray.addItem("Desconectar", "Desativar acesso remoto");
    item.hide();
    c.change(item);
    TrayMenuEntry entry = tray.entry(item);
    EXPECT_EQ(entry.visible, std::string(c.name) != "hide") << c.name;
    EXPECT_EQ(entry.enabled, c.enabled) << c.name;
    EXPECT_EQ(entry.title, "Desconectar") << c.name;
  }
}

TEST(TrayMenu, AnEmptyItemOrAnotherTraysItemChangesNothing) {
  FakeTray tray, other;
  TrayItem mine = tray.addItem("Conectar", "");
  TrayItem{}.disable();
  TrayItem{}.setTitle("x");
  EXPECT_EQ(tray.entry(TrayItem{}).id, 0);
  EXPECT_EQ(other.entry(mine).id, 0);
  EXPECT_EQ(shownMenu(tray), std::vector<std::string>{"Conectar"});
}

// Counts what reaches the platform.
class CountingTray final : public TrayFacility {
 public:
  int icons = 0, tooltips = 0, entries = 0;

 protected:
  void iconChanged(const TrayState&) override { ++icons; }
  void tooltipChanged(const TrayState&) override { ++tooltips; }
  void entryChanged(const TrayState&, int) override { ++entries; }
};

// The status pass sets the whole tray every five seconds; an idle tray must cost the shell
// nothing, so only a real change reaches the platform.
TEST(TrayMenu, OnlyChangesReachThePlatform) {
  CountingTray tray;
  TrayItem status = tray.addItem("Status: Desconectado", "");
  TrayItem connect = tray.addItem("Conectar", "");
  const int added = tray.entries;
  for (int pass = 0; pass < 3; ++pass) {
    tray.setIcon("ICO-off");
    tray.setTooltip("Orvane Connect — Desconectado");
    status.setTitle("Status: Desconectado");
    connect.enable();
    connect.show();
  }
  EXPECT_EQ(tray.icons, 1);
  EXPECT_EQ(tray.tooltips, 1);
  EXPECT_EQ(tray.entries, added);

  tray.setIcon("ICO-on");
  tray.setTooltip("Orvane Connect — Conectado");
  status.setTitle("Status: Conectado");
  connect.disable();
  connect.hide();
  EXPECT_EQ(tray.icons, 2);
  EXPECT_EQ(tray.tooltips, 2);
  EXPECT_EQ(tray.entries, added + 3);
}

// A menu loop like the program's: waits for a click, then is busy until told to go on.
class MenuLoop {
 public:
  explicit MenuLoop(TrayFacility& tray) : tray_(tray), thread_([this] { loop(); }) {}
  ~MenuLoop() {
    tray_.quit();
    goOn();
    thread_.join();
  }
  // The next item the loop took (empty once the tray has quit).
  TrayItem taken() {
    std::unique_lock lock(mu_);
    changed_.wait(lock, [this] { return !taken_.empty(); });
    TrayItem item = taken_.front();
    taken_.pop_front();
    return item;
  }
  void goOn() {
    std::lock_guard lock(mu_);
    goOn_ = true;
    changed_.notify_all();
  }

 private:
  void loop() {
    for (;;) {
      TrayItem clicked = tray_.waitForClick();
      std::unique_lock lock(mu_);
      taken_.push_back(clicked);
      changed_.notify_all();
      if (!clicked) return;
      changed_.wait(lock, [this] { return goOn_; });
      goOn_ = false;
    }
  }

  TrayFacility& tray_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<TrayItem> taken_;
  bool goOn_ = false;
  std::thread thread_;
};

TEST(TrayClicks, OnlyAWaitingMenuLoopGetsAClickAndBusyClicksAreDropped) {
  FakeTray tray;
  TrayItem connect = tray.addItem("Conectar", "");
  TrayItem quit = tray.addItem("Sair (desconecta a VPN)", "");

  EXPECT_FALSE(tray.clickItem(connect)) << "nobody waits yet: dropped";

  MenuLoop loop(tray);
  ASSERT_TRUE(tray.waitUntilClickAwaited(10s));
  EXPECT_TRUE(tray.clickItem(quit));
  EXPECT_EQ(loop.taken(), quit) << "the first click while waiting, not the dropped one";

  // The loop is busy (say, with the quit question): clicks now are not kept for later.
  EXPECT_FALSE(tray.clickItem(connect));
  EXPECT_FALSE(tray.clickItem(connect));
  loop.goOn();
  ASSERT_TRUE(tray.waitUntilClickAwaited(10s));
  EXPECT_TRUE(tray.clickItem(quit));
  EXPECT_EQ(loop.taken(), quit);
}

TEST(TrayClicks, TwoClicksBeforeTheLoopWakesDeliverOnlyTheFirst) {
  FakeTray tray;
  TrayItem connect = tray.addItem("Conectar", "");
  TrayItem about = tray.addItem("Sobre o Orvane Connect", "");
  MenuLoop loop(tray);
  ASSERT_TRUE(tray.waitUntilClickAwaited(10s));
  EXPECT_TRUE(tray.clickItem(about));
  EXPECT_FALSE(tray.clickItem(connect));
  EXPECT_EQ(loop.taken(), about);
}

TEST(TrayClicks, DisabledHiddenAndUnknownItemsCannotBeClicked) {
  FakeTray tray;
  TrayItem status = tray.addItem("Status: Desconectado", "");
  tray.addSeparator();
  TrayItem industrial = tray.addItem("IP industrial", "");
  status.disable();
  industrial.hide();
  MenuLoop loop(tray);
  ASSERT_TRUE(tray.waitUntilClickAwaited(10s));
  EXPECT_FALSE(tray.clickItem(status));
  EXPECT_FALSE(tray.clickItem(industrial));
  EXPECT_FALSE(tray.clickItem(TrayItem{}));
  EXPECT_FALSE(tray.clickItem(tray.findItem("no such item")));
  EXPECT_TRUE(tray.waitUntilClickAwaited(0ms)) << "still waiting, nothing delivered";
  industrial.show();
  EXPECT_TRUE(tray.clickItem(industrial));
  EXPECT_EQ(loop.taken(), industrial);
}

TEST(TrayClicks, QuitEndsTheWaitWithAnEmptyItem) {
  FakeTray tray;
  TrayItem connect = tray.addItem("Conectar", "");
  MenuLoop loop(tray);
  ASSERT_TRUE(tray.waitUntilClickAwaited(10s));
  tray.quit();
  EXPECT_FALSE(loop.taken());
  EXPECT_FALSE(tray.clickItem(connect));
  EXPECT_FALSE(tray.waitForClick()) << "later waits return at once";
}

TEST(TrayIconClicks, WithoutHandlersEitherClickOpensTheMenu) {
  FakeTray tray;
  tray.clickIcon(TrayButton::kLeft);
  tray.clickIcon(TrayButton::kRight);
  EXPECT_EQ(tray.menuOpens(), 2);

  int left = 0, right = 0;
  tray.setLeftClickHandler([&] { ++left; });
  tray.clickIcon(TrayButton::kLeft);
  tray.clickIcon(TrayButton::kRight);
  EXPECT_EQ(left, 1);
  EXPECT_EQ(tray.menuOpens(), 3) << "only the button without a handler opens the menu";
  tray.setRightClickHandler([&] { ++right; });
  tray.clickIcon(TrayButton::kRight);
  EXPECT_EQ(right, 1);
  EXPECT_EQ(tray.menuOpens(), 3);
}

TEST(TrayCloseRequest, WithoutAHandlerItQuitsWithOneItRunsTheHandlerInstead) {
  FakeTray plain;
  plain.requestClose();
  EXPECT_TRUE(plain.quitRequested());

  FakeTray handled;
  int asked = 0;
  handled.setCloseRequestHandler([&] { ++asked; });
  handled.requestClose();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(handled.quitRequested()) << "the handler decides how the program ends";
}

TEST(TrayNotifications, ReachThePlatformUntilQuit) {
  FakeTray tray;
  tray.notify("Orvane Connect", "Conexão com Fábrica Norte perdida.");
  tray.quit();
  tray.notify("Orvane Connect", "depois do fim");
  EXPECT_EQ(
      tray.notifications(),
      (std::vector<TrayNotification>{{"Orvane Connect", "Conexão com Fábrica Norte perdida."}}));
}

TEST(TrayRun, ReadyRunsOnItsOwnTaskAndQuitEndsTheLoopOnce) {
  FakeTray tray;
  std::atomic<int> exits{0};
  std::thread::id readyThread;
  std::thread main([&] {
    tray.run(
        [&] {
          readyThread = std::this_thread::get_id();
          tray.setIcon("ICO");
          tray.setTooltip("Orvane Connect — Desconectado");
          tray.quit();
          tray.quit();
        },
        [&] { ++exits; });
    tray.quit();
  });
  const std::thread::id mainId = main.get_id();
  main.join();
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(tray.iconRemovals(), 1);
  EXPECT_NE(readyThread, mainId);
  EXPECT_EQ(tray.state().icon, "ICO");
  EXPECT_EQ(tray.state().tooltip, "Orvane Connect — Desconectado");
}

TEST(TrayRun, AQuitBeforeRunStillLetsRunReturn) {
  FakeTray tray;
  tray.quit();
  int exits = 0;
  tray.run([] {}, [&] { ++exits; });
  EXPECT_EQ(exits, 1);
  EXPECT_TRUE(tray.ran());
}

}  // namespace
}  // namespace orvane
