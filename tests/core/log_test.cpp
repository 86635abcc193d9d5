#include "core/log.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>

#include "core/paths.h"
#include "platform/fake/fake_clock.h"
#include "platform/files.h"
#include "tests/support/seams.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

using namespace std::chrono;

class LogTest : public ::testing::Test {
 protected:
  LogTest() {
    AppPaths paths;
    paths.logPath = dir.file("orvane-connect.log");
    setAppPaths(paths);
    // 2026-03-05 07:08:09 UTC; the fake clock breaks time down as UTC.
    clock.set(system_clock::time_point(sys_days(year(2026) / 3 / 5)) + hours(7) + minutes(8) +
              seconds(9));
  }
  ~LogTest() override { setAppPaths({}); }

  std::string log() const { return dir.read("orvane-connect.log"); }

  TempDir dir;
  FakeClock clock;
  ScopedSeam<Clock> clockSeam{replaceClock, clock};
};

TEST_F(LogTest, WritesTimeStampedLinesInOrder) {
  logf("Conectando ao site: %s", "Usina Norte");
  clock.advance(hours(10));
  logf("IP industrial da sessão: %s/%d", "192.168.10.50", 24);
  EXPECT_EQ(log(),
            "2026-03-05 07:08:09 Conectando ao site: Usina Norte\n"
            "2026-03-05 17:08:09 IP industrial da sessão: 192.168.10.50/24\n");
}

TEST_F(LogTest, ProgramRunWithoutErrorEndsInNil) {
  logf("$ %s %s → err=%v", "sc.exe", "query WireGuardTunnel$orvane", Error());
  EXPECT_EQ(log(), "2026-03-05 07:08:09 $ sc.exe query WireGuardTunnel$orvane → err=<nil>\n");
}

TEST_F(LogTest, TheFormatsOwnLineFeedsAreKeptAndOneIsAdded) {
  logf("saída:\nlinha 2\n");
  EXPECT_EQ(log(), "2026-03-05 07:08:09 saída:\nlinha 2\n\n");
}

// A router name, a server's message or a command's error text could otherwise end the line
// and write a line of its own that looks like the program's.
TEST_F(LogTest, ValuesFromOutsideStayOnTheirLine) {
  struct Case {
    std::string format;
    std::string value;
    std::string line;
  } cases[] = {
      {"Conectando ao site: %s", "Usina\n2026-03-05 07:08:09 Conectado ao site: Falso",
       "Conectando ao site: Usina\\n2026-03-05 07:08:09 Conectado ao site: Falso"},
      {"ERRO fetchDevices: %v", "servidor diz:\r\nTúnel removido — sem resíduo.",
       "ERRO fetchDevices: servidor diz:\\r\\nTúnel removido — sem resíduo."},
      {"ERRO startTunnel: %s", "saída:\nlinha 2\n", "ERRO startTunnel: saída:\\nlinha 2\\n"},
      {"Conectando ao site: %s", "A\u2028B\x1b[2J", "Conectando ao site: A\\u2028B\\x1b[2J"},
  };
  std::string expected;
  for (const Case& c : cases) {
    if (c.format.find("%v") != std::string::npos) {
      logf(c.format, Error::make(c.value));
    } else {
      logf(c.format, c.value);
    }
    expected += "2026-03-05 07:08:09 " + c.line + "\n";
  }
  EXPECT_EQ(log(), expected);
}

TEST_F(LogTest, FileIsDeletedOnlyWhenStrictlyOverTheLimit) {
  dir.write("orvane-connect.log", std::string(kLogSizeLimit, 'x'));
  logf("Desconectando...");
  const std::string line = "2026-03-05 07:08:09 Desconectando...\n";
  EXPECT_EQ(fileSize(appPaths().logPath), kLogSizeLimit + line.size());  // exactly 1 MiB stays

  dir.write("orvane-connect.log", std::string(kLogSizeLimit + 1, 'x'));
  logf("Desconectando...");
  EXPECT_EQ(log(), line);
}

TEST_F(LogTest, MissingDirectoryIsSilent) {
  AppPaths paths;
  paths.logPath = dir.file("não-existe") + "/orvane-connect.log";
  setAppPaths(paths);
  logf("Desconectando...");
  EXPECT_FALSE(fileExists(paths.logPath));
}

TEST_F(LogTest, ConcurrentLinesNeverMix) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) logf("tarefa %d linha %d %s", t, i, std::string(200, 'z'));
    });
  }
  for (auto& th : threads) th.join();
  const std::regex whole("2026-03-05 07:08:09 tarefa [0-7] linha [0-9]+ z{200}");
  std::istringstream text(log());
  size_t lines = 0;
  for (std::string line; std::getline(text, line); ++lines) {
    EXPECT_TRUE(std::regex_match(line, whole)) << line.substr(0, 60);
  }
  EXPECT_EQ(lines, 8u * 200u);
}

}  // namespace
}  // namespace orvane
