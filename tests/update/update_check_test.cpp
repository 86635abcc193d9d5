// The version manifest against the development backend, and the version comparison.
#include <gtest/gtest.h>

#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_http.h"
#include "tests/backend/test_server.h"
#include "tests/core/config_fixture.h"
#include "update/update.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

TEST(NewerVersion, ComparesTheFirstThreeNumbers) {
  struct Case {
    const char *a, *b;
    bool newer;
  } cases[] = {
      {"2.2.10", "2.2.9", true},   {"2.2.9", "2.2.10", false},
      {"2.3", "2.2.1", true},      {"2.2", "2.2.1", false},
      {"2.2.1", "2.2.1", false},   {"2.2.1.5", "2.2.1", false},
      {"3-beta.0", "2.2.1", true}, {"v3.0.0", "2.2.1", false},
      {" 2. 3.0", "2.2.1", true},  {"+2.2.2", "2.2.1", true},
      {"-1.9.9", "0.0.0", false},  {"", "0.0.0", false},
      {"2..5", "2.0.4", true},     {"10.0.0", "9.9.9", true},
      {"2.2.1x", "2.2.1", false},  {"99999999999999999999.0.0", "1.0.0", false},
  };
  for (const Case& c : cases) EXPECT_EQ(newerVersion(c.a, c.b), c.newer) << c.a << " vs " << c.b;
  // The largest numbers that fit are read, not taken for 0.
  const Case extremes[] = {
      {"9223372036854775807", "9223372036854775806", true},
      {"9223372036854775808", "1", false},
      {"-9223372036854775807", "-9223372036854775808", true},
  };
  for (const Case& c : extremes) {
    EXPECT_EQ(newerVersion(c.a, c.b), c.newer) << c.a << " vs " << c.b;
  }
}

class Manifest : public ::testing::Test {
 protected:
  Config config(const std::string& path = "") {
    Config c = loadConfig();
    c.PanelURL = testServer().https() + path;
    return c;
  }
  ConfigFixture files;
  FakeClock clock;
  ScopedSeam<Clock> clockSeam{replaceClock, clock};
  FakeHttpTransport recorder;
  ScopedSeam<HttpTransport> transport{replaceHttpTransport, recorder};
  Manifest() { recorder.forward = &transportUnderTest(); }
};

TEST_F(Manifest, ReadsTheLatestVersion) {
  auto r = fetchLatest(config());
  ASSERT_TRUE(r.ok()) << r.err.text();
  EXPECT_EQ(r.value.Version, "2.3.0");
  EXPECT_EQ(r.value.URL, "https://127.0.0.1:" + std::to_string(testServer().httpsPort) +
                             "/downloads/OrvaneConnect-Setup.exe");
  EXPECT_TRUE(newerVersion(r.value.Version, "2.2.1"));
  auto seen = recorder.seen().back();
  EXPECT_EQ(seen.exchange.urlText, testServer().https() + "/downloads/latest.json?t=1700000000");
  EXPECT_TRUE(seen.exchange.headers.empty());  // no authorisation
  ASSERT_TRUE(seen.timeLeft);
  EXPECT_GT(*seen.timeLeft, 19s);
  EXPECT_LE(*seen.timeLeft, 20s);
}

TEST_F(Manifest, EveryBadAnswerIsAnError) {
  struct Case {
    std::string path, error;
  } cases[] = {
      {"/_fault/status=404", "status 404"},
      {"/_fault/status=500", "status 500"},
      {"/_fault/status=404,stall=body", "status 404"},  // its body is never waited for
      {"/_fault/body=malformed", "latest.json inválido"},
      {"/_fault/body=html", "latest.json inválido"},
      {"/_fault/body=object", "latest.json inválido"},     // no version
      {"/_fault/body=wrongtype", "latest.json inválido"},  // version is a number
      {"/_fault/body=null", "latest.json inválido"},
      {"/_fault/body=deep", "latest.json inválido"},
      {"/_fault/huge=70000", "latest.json inválido"},  // cut at 65,536 bytes
      {"/_fault/huge=200000000", "latest.json inválido"},
  };
  for (const Case& c : cases) {
    auto r = fetchLatest(config(c.path));
    EXPECT_EQ(r.err.text(), c.error) << c.path;
  }
  Config nowhere = config();
  nowhere.PanelURL = "https://127.0.0.1:1";
  EXPECT_FALSE(fetchLatest(nowhere).ok());
}

TEST(FetchLatest, AManifestThatBreaksOffIsInvalid) {
  ConfigFixture files;
  FakeHttpTransport fake;
  ScopedSeam<HttpTransport> seam{replaceHttpTransport, fake};
  const Error reset = Error::make("GET https://painel.example: conexão interrompida");
  fake.answers = {{HttpAnswer{200, "", R"({"version":"9.0.0"})", false, reset}, {}}};
  Config c = loadConfig();
  c.PanelURL = "https://painel.example";
  EXPECT_EQ(fetchLatest(c).err.text(), "latest.json inválido");
}

TEST(DecodeLatest, OneValueWithAVersion) {
  EXPECT_EQ(decodeLatest(R"({"Version":"3.0","URL":"u","x":[1]})").value.URL, "u");
  EXPECT_TRUE(decodeLatest(R"({"version":"3.0"} trailing)").ok());  // one value is read
  EXPECT_FALSE(decodeLatest(R"({"version":""})").ok());
  EXPECT_FALSE(decodeLatest(R"({"version":"3","url":7})").ok());
  EXPECT_FALSE(decodeLatest(R"(["3.0"])").ok());
}

}  // namespace
}  // namespace orvane
