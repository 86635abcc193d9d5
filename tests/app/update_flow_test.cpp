// The update flow on the simulated Windows with the development backend: the checker's
// rhythm and what it announces, the prompt (here the native question: no page can be
// shown), and the update from the removal of the tunnel to the quit, or to each failure's
// message with the program still running.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/update_flow.h"
#include "app/update_flow_testing.h"
#include "base/sha256.h"
#include "core/log.h"
#include "platform/fake/fake_dialogs.h"
#include "platform/fake/fake_http.h"
#include "platform/fake/fake_signature.h"
#include "platform/fake/fake_system.h"
#include "tests/backend/test_server.h"
#include "tests/tunnel/tunnel_fixture.h"
#include "tests/ui/fake_host.h"
#include "update/publisher_pins.h"
#include "update/update_install.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using State = SimulatedWindows::ServiceState;

const SignerIdentity kMaker{"CN=Orvane", "CN=Autoridade A", "Orvane"};
const SignerIdentity kOtherPublisher{"CN=Outra Empresa", "CN=Autoridade A", "Outra Empresa"};
// The version resource of the manifest's installer (the development backend announces 2.3.0).
constexpr FileVersion kAnnounced{2, 3, 0, 0};

// An answer whose body goes beyond every installer's size, in one piece, whatever read cap
// the request carries.
class OversizedInstaller final : public HttpTransport {
 public:
  Result<HttpAnswer> exchange(const HttpExchange& e) override {
    maxBytes = e.maxBytes;
    HttpAnswer answer;
    answer.status = 200;
    if (Error err = e.sink(std::string(kMaxInstallerSize + 1, 'x'))) answer.bodyError = err;
    return {answer};
  }
  std::size_t maxBytes = 0;
};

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
    windows.programFilesFolder = root.file("Program Files");
  }
  ~UpdateFlow() override { setUpdateMenuItem({}); }

  // The settings' panel address: the development backend, with faults in `faults`.
  void setPanel(const std::string& faults) {
    Config c = loadConfig();
    c.PanelURL = testServer().https() + (faults.empty() ? "" : "/_fault/" + faults);
    saveConfig(c);
  }
  std::string setupPath() const { return temp() + "/OrvaneConnect-Setup.exe"; }
  // The elevated command's own copy, in the program's folder under Program Files.
  std::string copyFolder() const { return root.file("Program Files/Orvane Connect/update"); }
  std::string copyPath() const { return copyFolder() + "/OrvaneConnect-Setup.exe"; }
  // The installer as the system would report its signature and version.
  void signSetup(const SignerIdentity& signer, FileVersion version = kAnnounced,
                 Revocation revocation = Revocation::kNotRevoked) {
    signatures.sign(setupPath(), {signer, true, revocation, version});
  }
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
  // The maker's publisher, as the packaging step writes it into the program.
  const std::vector<SignerIdentity> pins{kMaker};
  ScopedSeam<const std::vector<SignerIdentity>> pinsSeam{replacePublisherPins, pins};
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
  signSetup(kMaker);
  update(manifest());

  EXPECT_EQ(shown(), std::vector<std::string>{kQuestion});
  expectTunnelGone();
  EXPECT_EQ(fileSize(setupPath()), std::optional<std::uint64_t>(3'500'000));
  // The download is its owner's only: on a temporary folder shared by every user, no other
  // user may replace it.
  EXPECT_EQ(std::filesystem::status(setupPath()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // The installer that ran is the elevated command's copy of the checked file, which it
  // removed afterwards with its folder.
  const std::string checked = sha256Hex(readFile(setupPath()).value);
  const std::vector<SimulatedWindows::StartedProgram> started = windows.startedPrograms();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].path, copyPath());
  EXPECT_EQ(started[0].sha256, checked);
  EXPECT_EQ(windows.countCommands("certutil -hashfile " + copyPath() + " SHA256"), 1);
  EXPECT_FALSE(fileExists(copyPath()));
  EXPECT_FALSE(std::filesystem::exists(copyFolder()));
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

TEST_F(UpdateFlow, EveryFailureShowsItsMessageLeavesTheProgramRunningAndNoInstaller) {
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
    std::optional<FakeSignatureVerifier::Signature> signature;  // none: unsigned
    bool refuseInstallPrompt;
    std::string message;
  };
  const std::string httpURL = testServer().http() + installer;
  const FakeSignatureVerifier::Signature good{kMaker, true, Revocation::kNotRevoked, kAnnounced};
  auto with = [&](auto change) {
    FakeSignatureVerifier::Signature signature = good;
    change(signature);
    return signature;
  };
  const Case cases[] = {
      {"one byte under the floor", "/_fault/size=3145727" + installer, good, false, incomplete},
      {"an error page", "/downloads/missing.exe", good, false, incomplete},
      {"a body that breaks off", "/_fault/cut=2000000" + installer, good, false, incomplete},
      {"unsigned", installer, std::nullopt, false, incomplete},
      {"a signature that fails", installer, with([](auto& s) { s.verifies = false; }), false,
       incomplete},
      {"another publisher", installer, with([](auto& s) { s.signer = kOtherPublisher; }), false,
       incomplete},
      {"a revoked certificate", installer,
       with([](auto& s) { s.revocation = Revocation::kRevoked; }), false, incomplete},
      {"an older installer of the maker", installer, with([](auto& s) {
         s.version = FileVersion{2, 2, 0, 0};
       }),
       false, incomplete},
      {"a program without a version", installer, with([](auto& s) { s.version.reset(); }), false,
       incomplete},
      {"an http address", httpURL, good, false, download},
      {"a redirect to http", "/_fault/redirect=http" + installer, good, false, download},
      {"the prompt refused", installer, good, true, refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    connectTunnel();
    removeFile(setupPath());
    recorder.clear();
    if (c.signature) {
      signatures.sign(setupPath(), *c.signature);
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
    // Nothing is left for a later run to pick up, whatever failed.
    EXPECT_FALSE(fileExists(setupPath()));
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

// A download beyond 256 MiB is refused as it arrives and deleted: the request carries the
// cap for the transport, and whatever a transport hands over beyond it is not written.
TEST_F(UpdateFlow, ADownloadBeyondTheCapIsRefusedAndDeleted) {
  OversizedInstaller oversized;
  recorder.forward = &oversized;
  signSetup(kMaker);
  update(manifest());
  EXPECT_EQ(oversized.maxBytes, kMaxInstallerSize);
  ASSERT_EQ(shown().size(), 2u);
  EXPECT_NE(shown().back().find("O download da atualização veio incompleto"), std::string::npos)
      << shown().back();
  EXPECT_FALSE(fileExists(setupPath()));
  EXPECT_FALSE(tray.quitRequested());
  EXPECT_TRUE(logHas("ERRO atualização: instalador maior que 268435456 bytes"));
}

// A program of the user replaces the checked installer during the prompt and the wait: the
// elevated command runs only its own copy whose hash is the checked file's, so the
// replacement never runs, and the copy is removed all the same.
TEST_F(UpdateFlow, AnInstallerReplacedAfterItsCheckIsNeverRun) {
  signSetup(kMaker);
  windows.faults.tamperWithFilesIn = temp();
  windows.faults.tamperLine = "o instalador de outro";
  update(manifest());
  EXPECT_TRUE(tray.quitRequested());  // the program's part went well
  EXPECT_EQ(windows.countCommands("certutil -hashfile " + copyPath() + " SHA256"), 1);
  EXPECT_TRUE(windows.startedPrograms().empty());
  EXPECT_EQ(windows.countCommands("OrvaneConnect-Setup.exe"), 0);
  EXPECT_FALSE(fileExists(copyPath()));
  EXPECT_EQ(windows.scriptProblems(), std::vector<std::string>{});
}

// The maker's certificate can be renewed: the next one is pinned one release ahead. A
// revocation that could not be checked (an offline PC) does not stop the update; it is
// logged.
TEST_F(UpdateFlow, ARenewedCertificateAndAnUncheckedRevocationPass) {
  const SignerIdentity renewed{"CN=Orvane", "CN=Autoridade Nova", "Orvane"};
  const std::vector<SignerIdentity> bothPins{kMaker, renewed};
  ScopedSeam<const std::vector<SignerIdentity>> renewal{replacePublisherPins, bothPins};
  signSetup(renewed, kAnnounced, Revocation::kUnknown);
  update(manifest());
  EXPECT_TRUE(tray.quitRequested());
  EXPECT_EQ(windows.startedPrograms().size(), 1u);
  EXPECT_TRUE(logHas(
      "AVISO: revogação do certificado do instalador não verificada (servidor inacessível)"));
}

TEST_F(UpdateFlow, WithoutATunnelNothingIsRemovedAndABuildWithoutPinsAcceptsAnyPublisher) {
  const std::vector<SignerIdentity> none;
  ScopedSeam<const std::vector<SignerIdentity>> development{replacePublisherPins, none};
  signSetup(kOtherPublisher);
  update(manifest());
  EXPECT_TRUE(tray.quitRequested());
  ASSERT_EQ(windows.elevations().size(), 1u);  // only the install
  EXPECT_EQ(windows.serviceQueries(), 1);      // the question whether a tunnel is installed
  EXPECT_EQ(windows.hiddenRuns(), 0);
}

// Two prompts (the checker's and the menu item's) never run two updates: while a question is
// open no second one is asked, and after an update has started none starts again.
TEST_F(UpdateFlow, OneUpdateAtATimeAlsoWithTheNativeQuestion) {
  signSetup(kMaker);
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
