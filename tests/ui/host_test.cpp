// The dialog host's logic against a fake window component: admission, closing, the done
// signal, Eval, the bindings and the close message, including threads racing each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "assets/assets.h"
#include "platform/fake/fake_clock.h"
#include "platform/files.h"
#include "tests/core/config_fixture.h"
#include "tests/support/seams.h"
#include "tests/ui/fake_host.h"
#include "ui/host_testing.h"
#include "ui/ui.h"
#include "ui/window.h"

namespace orvane {
namespace {

class HostTest : public ::testing::Test {
 protected:
  // The fake component loads no page unless a test says so: no window shows without it.
  HostTest() { uiSetShowWithoutLoadLimit(std::chrono::milliseconds(0)); }
  ~HostTest() override {
    uiResetForTests([this] { host.stop(); });
    uiSetShowWithoutLoadLimit(kShowWithoutLoadLimit);
  }

  // Lines of the log that start with `prefix`.
  std::vector<std::string> lines(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : host.log()) {
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    }
    return out;
  }
  // Position of the first log line equal to `line` at or after `from`; -1 when absent.
  int indexOf(const std::string& line, int from = 0) {
    std::vector<std::string> log = host.log();
    for (int i = from; i < int(log.size()); ++i) {
      if (log[i] == line) return i;
    }
    return -1;
  }

  uiHandle open(uiOpts o) {
    Result<uiHandle> opened = runUIAsync(std::move(o));
    EXPECT_FALSE(opened.err) << opened.err.text();
    host.drain();
    return opened.value;
  }

  FakeHost host;
  ScopedSeam<HostWindow> hostSeam{replaceHostWindow, host};
};

uiOpts page(const std::string& html, uiHandlers handlers = {}) {
  uiOpts o;
  o.title = "Orvane Connect";
  o.width = 400;
  o.height = 480;
  o.html = html;
  if (!handlers.empty()) o.binds = [handlers](const uiHandle&) { return handlers; };
  return o;
}

const std::string kBlankLine = std::string("html ") + kBlankPage;

TEST_F(HostTest, StartsTheWindowOnceThenShowsEachDialogAfterHidingTheLast) {
  uiHandle first = open(page("<p>um</p>"));
  EXPECT_EQ(host.createCalls(), 1);
  std::vector<std::string> log = host.log();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0], "create Orvane Connect 400x440");
  EXPECT_EQ(log[1], "hide");  // created visible, hidden at once
  EXPECT_EQ(log[2], "icon " + uiIconPath().value);
  EXPECT_EQ(readFile(uiIconPath().value).value, std::string(iconOnICO()));
  EXPECT_EQ(indexOf(kBlankLine), 3);
  // The show step, in its order: the page loads while the window is hidden and placed.
  int title = indexOf("title Orvane Connect");
  int html = indexOf(std::string("html <p>um</p>") + kMeasureScript);
  int placed = indexOf("pos notop 752,260 416x519 flags=32");
  ASSERT_GT(title, 3);
  EXPECT_GT(html, title);
  EXPECT_GT(placed, html);
  EXPECT_EQ(indexOf("show"), -1);
  // Its load: fitted to the page (taller than asked for), then shown in front.
  host.callBinding("__uiMeasure", "[600,1]");
  host.drain();
  int fitted = indexOf("pos keep 752,200 416x639 flags=20");
  int shown = indexOf("show");
  EXPECT_GT(fitted, placed);
  EXPECT_EQ(shown, fitted + 1);
  EXPECT_EQ(indexOf("foreground"), shown + 1);
  EXPECT_EQ(indexOf("focus page"), shown + 2);  // the keyboard goes to the page
  EXPECT_TRUE(first.d->shown->isSet());
  host.callBinding("__uiMeasure", "[600,1]");  // shown once
  host.drain();
  EXPECT_EQ(lines("show").size(), 1u);
  EXPECT_EQ(first.Done()->isSet(), false);
  EXPECT_EQ(uiCurrent(), first.d);
  // The bindings exist before the first page, in the table's order.
  std::vector<std::string> names = host.bindingNames();
  ASSERT_EQ(names.size(), 14u);
  EXPECT_EQ(names.front(), "goClose");
  EXPECT_EQ(names[12], "goLogin");
  EXPECT_EQ(names.back(), "__uiMeasure");

  first.Close();
  EXPECT_TRUE(first.Done()->isSet());
  uiHandle second = open(page("<p>dois</p>"));
  EXPECT_EQ(host.createCalls(), 1);
  int hidden = indexOf("hide", shown);
  int blank = indexOf(kBlankLine, hidden);
  int secondPage = indexOf(std::string("html <p>dois</p>") + kMeasureScript);
  ASSERT_GT(hidden, shown);
  EXPECT_EQ(blank, hidden + 1);
  EXPECT_GT(secondPage, blank);
  second.Close();
}

TEST_F(HostTest, ClosingFromManyThreadsAtOnceClosesOnce) {
  uiHandle h = open(page("<p>x</p>"));
  host.clearLog();
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([h, i] {
      if (i % 3 == 0) {
        h.CloseWait();
        // CloseWait covers another thread's close that is still under way.
        EXPECT_TRUE(h.Done()->isSet());
      } else if (i % 3 == 1) {
        h.Close();
      } else {
        uiCloseDialog(h.d);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_TRUE(h.Done()->isSet());
  host.drain();
  EXPECT_EQ(lines("hide").size(), 1u);
  EXPECT_EQ(lines("html").size(), 1u);
}

TEST_F(HostTest, TwoBlockingDialogsShowOneAfterTheOther) {
  uiHandle first = open(page("<p>primeiro</p>"));
  std::thread second([&] {
    uiOpts o = page("<p>segundo</p>");
    o.binds = [&](const uiHandle& h) {
      return uiHandlers{{"goClose", uiAction([h] { h.Close(); })}};
    };
    EXPECT_FALSE(runUI(std::move(o)));
  });
  host.drain();
  EXPECT_EQ(uiCurrent(), first.d);
  const std::string secondLine = std::string("html <p>segundo</p>") + kMeasureScript;
  EXPECT_EQ(indexOf(secondLine), -1);
  first.Close();
  // The second dialog's page follows the first one's hide and blank.
  while (indexOf(secondLine) < 0) host.drain();
  int hidden = indexOf("hide", indexOf(std::string("html <p>primeiro</p>") + kMeasureScript));
  int secondPage = indexOf(secondLine);
  ASSERT_GT(hidden, 0);
  EXPECT_GT(secondPage, hidden);
  host.callBinding("goClose", "[]");
  second.join();
}

TEST_F(HostTest, DialogsAskedForByManyThreadsAllOpenInTurn) {
  // The dialog lock is released by close watchers while other threads wait for it.
  std::atomic<int> opened{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&opened] {
      for (int i = 0; i < 40; ++i) {
        Result<uiHandle> h = runUIAsync(page("<p>vez</p>"));
        ASSERT_FALSE(h.err);
        ++opened;
        h.value.Close();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(opened.load(), 160);
}

TEST_F(HostTest, TryLockIsRefusedWhileADialogIsOpen) {
  uiHandle h = open(page("<p>aberto</p>"));
  host.clearLog();
  uiOpts panel = page("<p>painel</p>");
  panel.tryLock = panel.borderless = panel.anchorBR = true;
  bool built = false;
  panel.binds = [&](const uiHandle&) {
    built = true;
    return uiHandlers{};
  };
  Result<uiHandle> refused = runUIAsync(panel);
  EXPECT_TRUE(refused.err.is(errUIBusy));
  EXPECT_EQ(refused.err.text(), "outra janela aberta");
  EXPECT_EQ(refused.value.d, nullptr);
  EXPECT_FALSE(built);
  host.drain();
  EXPECT_TRUE(host.log().empty());
  EXPECT_EQ(uiCurrent(), h.d);
  h.Close();
  // Once the first has been released, the panel is admitted.
  Result<uiHandle> later;
  do {
    later = runUIAsync(panel);
  } while (later.err.is(errUIBusy));
  EXPECT_FALSE(later.err);
  later.value.Close();
}

TEST_F(HostTest, EvalRunsOnlyInTheOpenCurrentDialogOnceItsPageHasLoaded) {
  uiHandle first = open(page("<p>1</p>"));
  first.Eval("window.setStep(1)");  // before the page's functions exist: held back
  first.Eval("window.setStep(2)");
  host.drain();
  EXPECT_EQ(lines("eval"), std::vector<std::string>{});
  host.callBinding("__uiMeasure", "[300,1]");  // the page has loaded
  host.drain();
  EXPECT_EQ(lines("eval"),
            (std::vector<std::string>{"eval window.setStep(1)", "eval window.setStep(2)"}));
  first.Close();
  first.Eval("window.setStep(3)");
  uiHandle second = open(page("<p>2</p>"));
  host.callBinding("__uiMeasure", "[300,1]");
  first.Eval("window.setDone()");  // an earlier dialog's late worker
  second.Eval("window.loginFailed(\"x\")");
  host.drain();
  EXPECT_EQ(lines("eval"),
            (std::vector<std::string>{"eval window.setStep(1)", "eval window.setStep(2)",
                                      "eval window.loginFailed(\"x\")"}));
  second.Close();
  uiHandle none;
  none.Eval("x");  // a null handle does nothing
  EXPECT_TRUE(none.Done()->isSet());
  none.CloseWait();
}

TEST_F(HostTest, BindingsReachTheCurrentDialogsHandlerOfTheRightShape) {
  std::vector<std::string> calls;
  uiHandlers handlers{
      {"goClose", uiAction([&] { calls.push_back("close"); })},
      {"goPick", uiAction1([&](const std::string& id) { calls.push_back("pick " + id); })},
      {"goLogin", uiAction2([&](const std::string& e, const std::string& p) {
         calls.push_back("login " + e + " " + p);
       })},
      {"goAct", uiAction([&] { calls.push_back("act without argument"); })},
      {"goRetry", uiAction2([&](const std::string&, const std::string&) {
         calls.push_back("retry with two");
       })},
  };
  uiHandle h = open(page("<p/>", handlers));
  struct Call {
    const char* name;
    const char* args;
  };
  const Call table[] = {
      {"goClose", "[]"},
      {"goClose", "[1]"},  // wrong number of arguments
      {"goPick", "[\"r-17\"]"},
      {"goPick", "[17]"},  // not a string
      {"goPick", "[]"},
      {"goLogin", "[\"ana@example.com\",\"s3<&\\\"\"]"},
      {"goLogin", "[\"ana@example.com\"]"},
      {"goAct", "[\"connect\"]"},  // handler of another shape
      {"goRetry", "[]"},           // handler of another shape
      {"goConfirm", "[]"},         // no handler
      {"goPick", "not json"},
  };
  for (const Call& call : table) host.callBinding(call.name, call.args);
  host.drain();
  EXPECT_EQ(calls,
            (std::vector<std::string>{"close", "pick r-17", "login ana@example.com s3<&\""}));
  h.Close();
  // With no current dialog nothing runs.
  calls.clear();
  uiHandle next = open(page("<p/>"));
  next.Close();
  host.drain();
  host.callBinding("goClose", "[]");
  host.drain();
  EXPECT_TRUE(calls.empty());
}

TEST_F(HostTest, MeasuringFitsTheHeightOfTheCurrentDialog) {
  host.fakeDPI = 144;
  uiOpts panel = page("<p/>");
  panel.width = 340;
  panel.height = 495;
  panel.anchorBR = panel.borderless = true;
  uiHandle h = open(panel);
  EXPECT_EQ(lines("pos top").back(), "pos top 1392,279 510x743 flags=32");
  host.clearLog();
  host.callBinding("__uiMeasure", "[600,1.5]");  // 900 physical pixels
  host.callBinding("__uiMeasure", "[\"600\",1.5]");
  host.callBinding("__uiMeasure", "[600]");
  host.drain();
  EXPECT_EQ(lines("pos"), std::vector<std::string>{"pos keep 1392,122 510x900 flags=20"});
  h.Close();
}

TEST_F(HostTest, TheCloseButtonEndsTheCurrentDialogAndNeverTheWindow) {
  uiHandle h = open(page("<p/>"));
  host.clearLog();
  host.pressCloseButton();
  h.Done()->wait();
  host.drain();
  EXPECT_EQ(host.log(), (std::vector<std::string>{"hide", kBlankLine}));
  host.clearLog();
  uiHandle next = open(page("<p/>"));
  next.Close();
  host.drain();
  host.clearLog();
  host.pressCloseButton();  // no dialog: nothing happens
  host.drain();
  EXPECT_TRUE(host.log().empty());
}

TEST_F(HostTest, APageThatFailsIsLoggedAndEndsItsDialogAsClosed) {
  ConfigFixture files;  // the log goes to a file of the test
  bool cancelled = false;
  uiHandle h = open(page("<p/>", {{"goCancel", uiAction([&cancelled] { cancelled = true; })}}));
  host.clearLog();
  host.failPage("Uncaught TypeError: x is null (linha 3)");
  EXPECT_TRUE(h.Done()->waitFor(std::chrono::seconds(5)));
  host.drain();
  EXPECT_EQ(host.log(), (std::vector<std::string>{"hide", kBlankLine}));
  EXPECT_FALSE(cancelled);  // ended as closed, no handler involved
  std::string log = readFile(files.dir.file("log.txt")).value;
  EXPECT_NE(log.find(" ERRO página \"Orvane Connect\": Uncaught TypeError: x is null (linha 3)\n"),
            std::string::npos)
      << log;

  // The lock is free again; a failure reported after a dialog's page was hidden touches
  // neither the window nor the next dialog.
  uiHandle closing = open(page("<p>um</p>"));
  closing.Close();
  host.failPage("tarde demais");
  uiHandle next = open(page("<p>dois</p>"));
  host.drain();
  EXPECT_FALSE(next.Done()->isSet());
  EXPECT_EQ(readFile(files.dir.file("log.txt")).value, log);
  next.Close();
}

TEST_F(HostTest, ADialogWithoutBindsIgnoresEveryBinding) {
  uiHandle h = open(page("<p/>"));
  host.callBinding("goClose", "[]");
  host.callBinding("goCancel", "[]");
  host.drain();
  EXPECT_FALSE(h.Done()->isSet());
  h.CloseWait();
  EXPECT_TRUE(h.Done()->isSet());
}

TEST_F(HostTest, TheLogoReplacesOnlyTheFirstToken) {
  std::string document = uiBuildDocument("<img src=\"__LOGO__\"><i>__LOGO__</i></html>");
  std::string uri = uiLogoURI();
  EXPECT_EQ(uri.rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u);
  EXPECT_EQ(document, "<img src=\"" + uri + "\"><i>__LOGO__</i></html>" + kMeasureScript);
}

TEST_F(HostTest, WithoutTheBrowserEveryRequestIsUnavailableAndOnlyTheFirstWaits) {
  uiResetForTests([this] { host.stop(); });
  host.createSucceeds = false;
  std::vector<std::thread> first;
  for (int i = 0; i < 4; ++i) {
    first.emplace_back([] {
      Result<uiHandle> opened = runUIAsync(page("<p/>"));
      EXPECT_TRUE(opened.err.is(errUIUnavailable));
      EXPECT_EQ(opened.value.d, nullptr);
    });
  }
  for (std::thread& t : first) t.join();
  EXPECT_TRUE(runUI(page("<p/>")).is(errUIUnavailable));
  EXPECT_EQ(runUI(page("<p/>")).text(), "webview2 indisponível");
  EXPECT_EQ(host.createCalls(), 1);  // the start is never tried again
  EXPECT_EQ(uiCurrent(), nullptr);
}

TEST_F(HostTest, ABindingThatCannotBeRegisteredMakesTheWindowUnavailableForGood) {
  host.failingBinding = "goPick";
  EXPECT_TRUE(runUI(page("<p/>")).is(errUIUnavailable));
  EXPECT_TRUE(runUIAsync(page("<p/>")).err.is(errUIUnavailable));
  EXPECT_EQ(host.createCalls(), 1);
  EXPECT_EQ(uiWindow(), nullptr);  // nothing dispatches to the broken window
  EXPECT_EQ(uiCurrent(), nullptr);
  EXPECT_TRUE(lines("html").empty());  // not even the blank page
}

TEST_F(HostTest, APageTooLargeForTheControlIsRefusedBeforeItIsAdmitted) {
  host.pageLimit = 50'000;
  bool built = false;
  uiOpts big = page("<p>" + std::string(60'000, 'x') + "</p>");
  big.binds = [&built](const uiHandle&) {
    built = true;
    return uiHandlers{};
  };
  uiHandle open = this->open(page("<p>aberta</p>"));
  host.clearLog();
  Result<uiHandle> refused = runUIAsync(big);  // blocking, yet refused at once
  EXPECT_TRUE(refused.err.is(errUIPageTooLarge));
  EXPECT_EQ(refused.err.text(), "página grande demais para a janela");
  EXPECT_EQ(refused.value.d, nullptr);
  EXPECT_FALSE(built);
  EXPECT_EQ(uiCurrent(), open.d);
  open.Close();
  host.drain();
  EXPECT_TRUE(runUI(big).is(errUIPageTooLarge));
  EXPECT_TRUE(lines("html <p>x").empty());
  EXPECT_TRUE(lines("show").empty());
  // The lock was never taken: the next dialog opens.
  uiHandle next = this->open(page("<p>cabe</p>"));
  EXPECT_EQ(uiCurrent(), next.d);
  next.Close();
}

TEST_F(HostTest, AnUnwritableTemporaryFolderLeavesTheDefaultIcon) {
  std::optional<std::string> saved = environmentVariable("TMPDIR");
  setenv("TMPDIR", "/nonexistent/orvane", 1);
  uiHandle h = open(page("<p>sem ícone</p>"));
  if (saved) {
    setenv("TMPDIR", saved->c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  EXPECT_TRUE(lines("icon").empty());
  host.callBinding("__uiMeasure", "[480,1]");
  host.drain();
  EXPECT_EQ(lines("show").size(), 1u);  // the dialog shows all the same
  h.Close();
}

// A page that never reports its load (a broken page, a lost call) still gets its window shown
// after the limit, where a person can close it; a page that loads meanwhile is left alone.
TEST_F(HostTest, APageThatNeverReportsItsLoadIsShownAfterTheLimit) {
  FakeClock fakeClock;  // the limit passes at once
  ScopedSeam<Clock> clockSeam{replaceClock, fakeClock};
  uiSetShowWithoutLoadLimit(kShowWithoutLoadLimit);
  uiHandle silent = open(page("<p>sem load</p>"));
  auto shown = std::async(std::launch::async, [&] { silent.d->shown->wait(); });
  ASSERT_EQ(shown.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  host.drain();
  EXPECT_EQ(lines("show").size(), 1u);
  for (const std::string& line : lines("pos")) {
    EXPECT_FALSE(line.ends_with("flags=20")) << line;  // nothing measured, nothing fitted
  }
  EXPECT_EQ(fakeClock.sleeps(), std::vector<std::chrono::milliseconds>{kShowWithoutLoadLimit});
  silent.Close();
}

// Closed before its page loaded: its window never shows, not even when the load is reported
// late, and whoever waits for the showing (the tray panel's focus watcher) is let go.
TEST_F(HostTest, ADialogClosedBeforeItsPageLoadedIsNeverShown) {
  uiHandle early = open(page("<p>cedo</p>"));
  early.Close();
  auto released = std::async(std::launch::async, [&] { early.d->shown->wait(); });
  ASSERT_EQ(released.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  host.callBinding("__uiMeasure", "[480,1]");
  host.drain();
  EXPECT_TRUE(lines("show").empty());
}

TEST_F(HostTest, CloseWaitCoversAnotherThreadsCloseInProgress) {
  uiHandle h = open(page("<p/>"));
  {
    std::lock_guard lock(h.d->mu);
    h.d->closed = true;  // another thread is between `closed` and the done signal
  }
  std::thread late([h] { h.d->done->set(); });
  h.CloseWait();
  late.join();
  EXPECT_TRUE(h.Done()->isSet());
}

TEST_F(HostTest, CloseWaitGivesUpAfterThreeSeconds) {
  FakeClock fakeClock;
  ScopedSeam<Clock> clockSeam{replaceClock, fakeClock};
  uiHandle h = open(page("<p/>"));
  {
    std::lock_guard lock(h.d->mu);
    h.d->closed = true;  // a close that never finishes
  }
  auto before = fakeClock.now();
  h.CloseWait();
  EXPECT_EQ(fakeClock.now() - before, std::chrono::seconds(3));
  EXPECT_FALSE(h.Done()->isSet());
  h.d->done->set();
}

TEST(HostWindow, TheBrowsersUserDataFolderIsNamedAfterTheExecutableUnderRoamingAppData) {
  struct Case {
    const char *roaming, *executable, *folder;
  };
  const Case cases[] = {
      {"C:\\Users\\ana\\AppData\\Roaming", "C:\\Program Files\\Orvane Connect\\OrvaneConnect.exe",
       "C:\\Users\\ana\\AppData\\Roaming\\OrvaneConnect.exe"},
      {"C:\\Users\\ana\\AppData\\Roaming\\", "D:/apps/orvane.exe",
       "C:\\Users\\ana\\AppData\\Roaming\\orvane.exe"},
      {"", "C:\\OrvaneConnect.exe", ""},                                // folder unknown
      {"C:\\Users\\ana\\AppData\\Roaming", "", ""},                     // executable unknown
      {"C:\\Users\\ana\\AppData\\Roaming", "C:\\Program Files\\", ""},  // no file name
  };
  for (const Case& c : cases) {
    EXPECT_EQ(browserUserDataFolder(c.roaming, c.executable), c.folder) << c.executable;
  }
}

}  // namespace
}  // namespace orvane
