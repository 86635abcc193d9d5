// The update flow on the simulated Windows with the development backend: the checker's
// rhythm and what it announces, the prompt (here the native question: no page can be
// shown), and the update from the removal of the tunnel to the quit, or to each failure's
// message with the program still running.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/update_flow.h"
#include "app/update_flow_testing.h"
#include "core/log.h"
#include "platform/fake/fake_dialogs.h"
#include "platform/fake/fake_http.h"
#include "platform/fake/fake_signature.h"
#include "platform/fake/fake_system.h"
#include "tests/backend/test_server.h"
#include "tests/tunnel/tunnel_fixture.h"
#include "tests/ui/fake_host.h"
#include "update/update_install.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using State = SimulatedWindows::ServiceState;

const SignerIdentity kMaker{"CN=Orvane", "CN=Autoridade A", "Orvane"};
const SignerIdentity kOtherPublisher{"CN=Outra Empresa", "CN=Autoridade A", "Outra Empresa"};

// The native dialogs, with a wait for the questions that other tasks ask.
class WatchedDialogs final : public NativeDialogs {
 public:
  void message(DialogKind kind, const std::string& title, const std::string& text) override {
    fake.message(kind, title, text);
  }
  bool question(const std::string& title, const std::string& text, const std::string& okLabel,
                const std::string& cancelLabel) override {
    {
      std::unique_lock lock(mu_);
      ++asked_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return !held_; });
    }
    const bool ok = fake.question(title, text, okLabel, cancelLabel);
    std::lock_guard lock(mu_);
    ++questions_;
    changed_.notify_all();
    return ok;
  }
  std::optional<std::string> entry(const std::string& t, const std::string& p) override {
    return fake.entry(t, p);
  }
  std::optional<std::string> password(const std::string& t) override { return fake.password(t); }
  std::optional<std::size_t> list(const std::string& t, const std::string& text,
                                  const std::vector<std::string>& rows) override {
    return fake.list(t, text, rows);
  }
  // Waits (for real, at most 20 s) until `count` questions have been answered.
  bool waitForQuestions(int count) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, 20s, [&] { return questions_ >= count; });
  }
  // While held, a question stays open (the user has not answered yet).
  void hold(bool held) {
    std::lock_guard lock(mu_);
    held_ = held;
    changed_.notify_all();
  }
  bool waitForAsked(int count) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, 20s, [&] { return asked_ >= count; });
  }

  FakeDialogs fake;

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  int questions_ = 0;
  int asked_ = 0;
  bool held_ = false;
};

class UpdateFlow : public TunnelFixture {
 protected:
  UpdateFlow() {
    resetUpdateFlowForTests();
    host.createSucceeds = false;
    recorder.forward = &transportUnderTest();
    item = tray.addItem("", "");
    item.hide();
    setUpdateMenuItem(item);
    {
      std::lock_guard lock(updateMu);
      pendingUpdate.reset();
    }
    setPanel("");
  }
  ~UpdateFlow() override { setUpdateMenuItem({}); }

  // The settings' panel address: the development backend, with faults in `faults`.
  void setPanel(const std::string& faults) {
    Config c = loadConfig();
    c.PanelURL = testServer().https() + (faults.empty() ? "" : "/_fault/" + faults);
    saveConfig(c);
  }
  std::string setupPath() const { return temp() + "/OrvaneConnect-Setup.exe"; }
  latestInfo manifest(const std::string& installerPath = "/downloads/OrvaneConnect-Setup.exe") {
    return {"2.3.0", testServer().https() + installerPath};
  }
  std::optional<latestInfo> pending() {
    std::lock_guard lock(updateMu);
    return pendingUpdate;
  }
  // What the user saw: "question [<title>] <text> | <ok> | <cancel>" and
  // "message [<title>] <text>" (a message box is titled with the program's name).
  std::vector<std::string> shown() const {
    std::vector<std::string> lines;
    for (const FakeDialogs::Shown& s : dialogs.fake.shown()) {
      std::string line = s.dialog == "question" ? "question [" + s.title + "] " + s.text
                                                : "message [" + s.title + "] " + s.text;
      for (const std::string& label : s.labels) line += " | " + label;
      lines.push_back(line);
    }
    return lines;
  }
  // The update as the user chooses it in the native question.
  void update(const latestInfo& info) {
    dialogs.fake.answer("ok");
    showUpdatePrompt(info);
  }
  // A tunnel with its configuration, and the settings of the connection.
  void connectTunnel() {
    ASSERT_FALSE(applyWgConfig("[Interface]\nPrivateKey = segredo\n"));
    windows.installServiceNow("orvane", {"10.77.0.2/32", "192.168.50.200/24"}, State::kRunning);
    Config c = loadConfig();
    c.ConnectedSite = "Fábrica Norte";
    c.IndustrialIP = "192.168.50.200";
    saveConfig(c);
  }
  void expectTunnelGone() {
    EXPECT_EQ(windows.serviceState("orvane"), State::kAbsent);
    EXPECT_FALSE(fileExists(wgConfigPath()));
    // The settings keep the site; the next status pass shows the tray disconnected.
    EXPECT_EQ(loadConfig().ConnectedSite, "Fábrica Norte");
  }
  std::size_t requestsTo(const std::string& needle) const {
    std::size_t count = 0;
    for (const auto& seen : recorder.seen()) {
      if (seen.exchange.urlText.find(needle) != std::string::npos) ++count;
    }
    return count;
  }

  FakeHost host;
  ScopedSeam<HostWindow> hostSeam{replaceHostWindow, host};
  WatchedDialogs dialogs;
  ScopedSeam<NativeDialogs> dialogsSeam{replaceNativeDialogs, dialogs};
  FakeHttpTransport recorder;
  ScopedSeam<HttpTransport> transportSeam{replaceHttpTransport, recorder};
  FakeSignatureVerifier signatures;
  ScopedSeam<SignatureVerifier> signaturesSeam{replaceSignatureVerifier, signatures};
  FakeTray tray;
  ScopedSeam<TrayFacility> traySeam{replaceTray, tray};
  TrayItem item;
};

const std::string kQuestion =
    "question [Orvane Connect — atualização] Nova versão do Orvane Connect disponível: "
    "v2.3.0\n(você está na v2.2.1)\n\nDeseja atualizar agora? A conexão VPN será encerrada\ne "
    "o app reabre sozinho ao final. | Atualizar | Mais tarde";

// ---- the check ----

TEST_F(UpdateFlow, ANewerVersionIsRememberedShownInTheMenuAndOfferedOnce) {
  checkForUpdate();
  ASSERT_TRUE(dialogs.waitForQuestions(1));
  ASSERT_TRUE(pending().has_value());
  EXPECT_EQ(pending()->Version, "2.3.0");
  EXPECT_EQ(tray.entry(item).title, "⬆ Atualizar para v2.3.0");
  EXPECT_TRUE(tray.entry(item).visible);
  EXPECT_TRUE(logHas("Atualização disponível: v2.3.0 (atual v2.2.1)"));
  // "Mais tarde" (the fake's default answer) does nothing more: the item stays.
  EXPECT_EQ(shown(), std::vector<std::string>{kQuestion});

  // The same version again: the menu as before, no second prompt. A newer one: prompted.
  checkForUpdate();
  setPanel("version=2.4.0");
  checkForUpdate();
  ASSERT_TRUE(dialogs.waitForQuestions(2));
  EXPECT_EQ(tray.entry(item).title, "⬆ Atualizar para v2.4.0");
  EXPECT_EQ(pending()->Version, "2.4.0");
  ASSERT_EQ(shown().size(), 2u);
  EXPECT_NE(shown()[1].find("disponível: v2.4.0\n"), std::string::npos) << shown()[1];
  EXPECT_FALSE(tray.quitRequested());
  EXPECT_TRUE(windows.elevations().empty());
}

TEST_F(UpdateFlow, NoNewerVersionOrABadAnswerChangesNothingAndIsNotLogged) {
  for (const char* faults : {"version=2.2.1", "version=2.2.0", "version=2.2.1.9", "status=404",
                             "body=html", "body=malformed", "body=object"}) {
    SCOPED_TRACE(faults);
    setPanel(faults);
    checkForUpdate();
    EXPECT_EQ(requestsTo("/downloads/latest.json"), 1u);
    recorder.clear();
  }
  EXPECT_FALSE(pending().has_value());
  EXPECT_EQ(tray.entry(item).title, "");
  EXPECT_FALSE(tray.entry(item).visible);
  EXPECT_TRUE(shown().empty());
  for (const std::string& line : logLines()) {
    EXPECT_EQ(line.find("Atualização"), std::string::npos) << line;
  }
}

// A clock whose sleeps wait until the test lets them end: the checker's task then runs one
// check at a time. It lives as long as the program, since that task never ends.
class GateClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() override {
    std::lock_guard lock(mu_);
    return now_;
  }
  LocalTime toLocal(std::chrono::system_clock::time_point) override { return {}; }
  void sleepFor(std::chrono::milliseconds duration) override {
    std::unique_lock lock(mu_);
    sleeps_.push_back(duration);
    const std::size_t mine = sleeps_.size();
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_ >= mine; });
    now_ += duration;
  }
  // Waits (for real, at most 20 s) until the `count`th sleep has begun; its length.
  std::optional<std::chrono::milliseconds> waitForSleep(std::size_t count) {
    std::unique_lock lock(mu_);
    if (!changed_.wait_for(lock, 20s, [&] { return sleeps_.size() >= count; })) return {};
    return sleeps_[count - 1];
  }
  void releaseOne() {
    std::lock_guard lock(mu_);
    ++released_;
    changed_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  std::chrono::system_clock::time_point now_{std::chrono::seconds(1'700'000'000)};
  std::vector<std::chrono::milliseconds> sleeps_;
  std::size_t released_ = 0;
};

TEST_F(UpdateFlow, TheCheckerWaitsFifteenSecondsThenChecksEverySixHoursWithFreshSettings) {
  static GateClock* gate = new GateClock;  // the checker's task outlives the test
  ScopedSeam<Clock> gateSeam{replaceClock, *gate};
  setPanel("version=2.2.1");
  std::thread(updateChecker).detach();
  EXPECT_EQ(gate->waitForSleep(1), std::optional(std::chrono::milliseconds(15s)));
  EXPECT_EQ(requestsTo("latest.json"), 0u);

  gate->releaseOne();  // the first check: the running version
  EXPECT_EQ(gate->waitForSleep(2), std::optional(std::chrono::milliseconds(6h)));
  EXPECT_EQ(requestsTo("latest.json"), 1u);
  EXPECT_FALSE(pending().has_value());

  setPanel("version=2.3.0");  // read at the next check
  gate->releaseOne();
  EXPECT_EQ(gate->waitForSleep(3), std::optional(std::chrono::milliseconds(6h)));
  ASSERT_TRUE(dialogs.waitForQuestions(1));
  EXPECT_EQ(pending()->Version, "2.3.0");
  EXPECT_EQ(recorder.seen().back().exchange.urlText.find(testServer().https() +
                                                         "/_fault/version=2.3.0/downloads/"
                                                         "latest.json?t=1700021615"),
            0u);

  gate->releaseOne();  // the same version six hours later: no second prompt
  EXPECT_EQ(gate->waitForSleep(4), std::optional(std::chrono::milliseconds(6h)));
  setPanel("version=2.4.0");
  gate->releaseOne();
  EXPECT_EQ(gate->waitForSleep(5), std::optional(std::chrono::milliseconds(6h)));
  ASSERT_TRUE(dialogs.waitForQuestions(2));
  EXPECT_EQ(requestsTo("latest.json"), 4u);
  EXPECT_EQ(shown().size(), 2u);
  EXPECT_EQ(tray.entry(item).title, "⬆ Atualizar para v2.4.0");
  // The checker's task stays in its sleep for good.
}

// ---- the update ----

TEST_F(UpdateFlow, AGoodInstallerRemovesTheTunnelStartsTheInstallAndQuits) {
  connectTunnel();
  signatures.sign(mustExe(), kMaker);
  signatures.sign(setupPath(), kMaker);
  update(manifest());

  EXPECT_EQ(shown(), std::vector<std::string>{kQuestion});
  expectTunnelGone();
  EXPECT_EQ(fileSize(setupPath()), std::optional<std::uint64_t>(3'500'000));
  // The wait-then-install, elevated without waiting: our image is gone, so it installs.
  const std::vector<SimulatedWindows::Elevation> elevations = windows.elevations();
  ASSERT_EQ(elevations.size(), 2u);  // the teardown, then the install
  EXPECT_FALSE(elevations[1].wait);
  EXPECT_EQ(windows.countCommands("tasklist /fi imagename eq " + lastPathElement(mustExe())), 1);
  EXPECT_EQ(windows.commands().back(),
            "OrvaneConnect-Setup.exe /VERYSILENT /SUPPRESSMSGBOXES /NORESTART");
  EXPECT_EQ(windows.scriptProblems(), std::vector<std::string>{});
  EXPECT_TRUE(logHas("Atualizando para v2.3.0..."));
  EXPECT_TRUE(logHas("Instalador v2.3.0 disparado — fechando para atualizar."));
  EXPECT_EQ(clock.sleeps().back(), 500ms);
  EXPECT_TRUE(tray.quitRequested());
  // The download went to the manifest's address, https, with the 300-second limit.
  ASSERT_EQ(requestsTo("OrvaneConnect-Setup.exe"), 1u);
  ASSERT_TRUE(recorder.seen().back().timeLeft);
  EXPECT_GT(*recorder.seen().back().timeLeft, 290s);
  EXPECT_LE(*recorder.seen().back().timeLeft, 300s);
}

TEST_F(UpdateFlow, EveryFailureShowsItsMessageAndLeavesTheProgramRunning) {
  const std::string download =
      "message [Orvane Connect] Falha na atualização\n\nNão foi possível baixar a atualização. "
      "Verifique sua "
      "internet e tente novamente.";
  const std::string incomplete =
      "message [Orvane Connect] Falha na atualização\n\nO download da atualização veio incompleto "
      "— tente de "
      "novo.";
  const std::string refused =
      "message [Orvane Connect] Atualização cancelada\n\nA permissão do Windows (UAC) foi negada. "
      "Tente "
      "novamente quando quiser.";
  const std::string installer = "/downloads/OrvaneConnect-Setup.exe";
  struct Case {
    const char* name;
    std::string url;  // on the https server, or a whole address
    std::optional<SignerIdentity> setupSigner;
    bool refuseInstallPrompt;
    std::string message;
    std::optional<std::uint64_t> leftOnDisk;  // the installer file as written; none: absent
  };
  const std::string httpURL = testServer().http() + installer;
  const Case cases[] = {
      {"one byte under the floor", "/_fault/size=3145727" + installer, kMaker, false, incomplete,
       3'145'727},
      {"an error page", "/downloads/missing.exe", kMaker, false, incomplete, 23},
      {"a body that breaks off", "/_fault/cut=2000000" + installer, kMaker, false, incomplete,
       2'000'000},
      {"unsigned", installer, std::nullopt, false, incomplete, 3'500'000},
      {"another publisher", installer, kOtherPublisher, false, incomplete, 3'500'000},
      {"an http address", httpURL, kMaker, false, download, std::nullopt},
      {"a redirect to http", "/_fault/redirect=http" + installer, kMaker, false, download,
       std::nullopt},
      {"the prompt refused", installer, kMaker, true, refused, 3'500'000},
  };
  signatures.sign(mustExe(), kMaker);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    connectTunnel();
    removeFile(setupPath());
    recorder.clear();
    if (c.setupSigner) {
      signatures.sign(setupPath(), *c.setupSigner);
    } else {
      signatures.unsign(setupPath());
    }
    windows.faults.grantedElevations =
        c.refuseInstallPrompt ? static_cast<int>(windows.elevations().size()) + 1 : -1;
    const std::size_t messagesBefore = shown().size();
    latestInfo info = manifest();
    info.URL = c.url.starts_with("/") ? testServer().https() + c.url : c.url;
    update(info);

    ASSERT_EQ(shown().size(), messagesBefore + 2);
    EXPECT_EQ(shown().back(), c.message);
    EXPECT_EQ(dialogs.fake.shown().back().kind, DialogKind::kError);
    EXPECT_EQ(fileSize(setupPath()), c.leftOnDisk);
    expectTunnelGone();  // removed first, whatever failed after
    EXPECT_FALSE(tray.quitRequested());
    EXPECT_EQ(windows.countCommands("OrvaneConnect-Setup.exe"), 0);
    if (c.url == httpURL) {
      EXPECT_EQ(recorder.seen().size(), 0u);  // nothing is asked over http
    }
  }
  // The update can be tried again: the same installer, now accepted.
  windows.faults.grantedElevations = -1;
  update(manifest());
  EXPECT_TRUE(tray.quitRequested());
}

TEST_F(UpdateFlow, WithoutATunnelNothingIsRemovedAndAnUnsignedBuildAcceptsAnyPublisher) {
  signatures.sign(setupPath(), kOtherPublisher);
  update(manifest());
  EXPECT_TRUE(tray.quitRequested());
  ASSERT_EQ(windows.elevations().size(), 1u);  // only the install
  EXPECT_EQ(windows.serviceQueries(), 1);      // the question whether a tunnel is installed
  EXPECT_EQ(windows.hiddenRuns(), 0);
}

// Two prompts (the checker's and the menu item's) never run two updates: while a question is
// open no second one is asked, and after an update has started none starts again.
TEST_F(UpdateFlow, OneUpdateAtATimeAlsoWithTheNativeQuestion) {
  signatures.sign(setupPath(), kMaker);
  dialogs.hold(true);
  dialogs.fake.answer("ok");
  std::thread first([&] { showUpdatePrompt(manifest()); });
  ASSERT_TRUE(dialogs.waitForAsked(1));
  showUpdatePrompt(manifest());
  dialogs.hold(false);
  first.join();
  EXPECT_EQ(shown(), std::vector<std::string>{kQuestion});
  EXPECT_TRUE(tray.quitRequested());

  dialogs.fake.answer("ok");
  showUpdatePrompt(manifest());  // the program is about to end: not offered again
  doUpdateWork(manifest(), uiHandle{});
  EXPECT_EQ(shown().size(), 1u);
  EXPECT_EQ(windows.elevations().size(), 1u);
  EXPECT_EQ(requestsTo("OrvaneConnect-Setup.exe"), 1u);
}

TEST_F(UpdateFlow, MaisTardeOrNoManifestDoesNothing) {
  showUpdatePrompt(std::nullopt);
  EXPECT_TRUE(shown().empty());
  dialogs.fake.answer("cancel");
  showUpdatePrompt(manifest());
  EXPECT_EQ(shown(), std::vector<std::string>{kQuestion});
  EXPECT_EQ(requestsTo("OrvaneConnect-Setup.exe"), 0u);
  EXPECT_TRUE(windows.elevations().empty());
  EXPECT_FALSE(fileExists(setupPath()));
  doUpdateWork(std::nullopt, uiHandle{});
  EXPECT_TRUE(windows.elevations().empty());
}

}  // namespace
}  // namespace orvane
