// The router list, the machine identifier and the access configuration.
#include <gtest/gtest.h>

#include "backend/devices.h"
#include "backend/session.h"
#include "base/text.h"
#include "core/log.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_http.h"
#include "platform/fake/fake_random.h"
#include "platform/files.h"
#include "tests/backend/test_server.h"
#include "tests/core/config_fixture.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

// Text carried inside bodies that hold a private key; each check below looks for it in the error
// and in the log, and it must never be found there.
constexpr const char* kMarker = "LEAKED-PRIVATE-KEY-MARKER";

// Every request in these tests goes through the recorder, which keeps each exchange for the checks
// and forwards it to the test server's transport. SetUp signs in once with the demo account and
// keeps the token, so every config() carries a valid session unless a test replaces it.
class Backend : public ::testing::Test {
 protected:
  void SetUp() override {
    Config c = loadConfig();
    c.APIURL = testServer().https();
    ASSERT_EQ(tryLogin(c, "demo@orvane.test", "demo123"), "");
    token = c.BackendToken;
  }
  // apiPath is appended to the server's address, so a path such as "/_fault/body=null" makes the
  // test server answer that request in the named broken way while the routes after it stay the
  // same.
  Config config(const std::string& apiPath = "") {
    Config c = loadConfig();
    c.APIURL = testServer().https() + apiPath;
    c.BackendToken = token;
    return c;
  }
  // A log that was never written reads as empty text, so the find checks still run instead of
  // failing on a missing file.
  std::string logText() const {
    auto text = readFile(files.dir.file("log.txt"));
    return text.ok() ? text.value : "";
  }

  ConfigFixture files;
  FakeSecureRandom random;
  ScopedSeam<SecureRandom> randomSeam{replaceSecureRandom, random};
  FakeHttpTransport recorder;
  ScopedSeam<HttpTransport> transport{replaceHttpTransport, recorder};
  std::string token;

  // Set in the constructor, which runs before SetUp, so the sign-in request already passes through
  // the recorder.
  Backend() { recorder.forward = &transportUnderTest(); }
};

TEST_F(Backend, RouterListOfTheDemoAccount) {
  auto r = fetchDevices(config());
  ASSERT_FALSE(r.err) << r.err.text();
  EXPECT_EQ(r.status, 200);
  ASSERT_EQ(r.devices.size(), 4u);
  EXPECT_EQ(r.devices[0].ID, "rt-001");
  EXPECT_EQ(r.devices[0].Name, "Fábrica Norte");
  EXPECT_TRUE(r.devices[0].Online);
  EXPECT_EQ(r.devices[0].LastStatus.WanActive, "ethernet");
  EXPECT_EQ(r.devices[2].Name, "Galpão & Expedição");
  EXPECT_FALSE(r.devices[2].Online);
  EXPECT_EQ(r.devices[3].LastStatus.WanActive, "");  // null last_status
  // The last exchange is the device list request: a single header, the bearer token, and a
  // deadline that has just started counting down from 15 s.
  auto seen = recorder.seen().back();
  EXPECT_EQ(seen.exchange.urlText, testServer().https() + "/devices");
  ASSERT_EQ(seen.exchange.headers.size(), 1u);
  EXPECT_EQ(seen.exchange.headers[0].second, "Bearer " + token);
  ASSERT_TRUE(seen.timeLeft);
  EXPECT_GT(*seen.timeLeft, 14s);
  EXPECT_LE(*seen.timeLeft, 15s);
}

// What the body holds decides the outcome, not the status. A 500 that carries a list still yields
// the four routers, while a 403 carrying an object is refused.
TEST_F(Backend, RouterListAnswersThatAreNotAList) {
  struct Case {
    std::string apiPath;
    int status;
    bool ok;
    std::size_t count;
  } cases[] = {
      {"/_fault/body=null", 200, true, 0},   // null is an empty account
      {"/_fault/status=500", 500, true, 4},  // a list is a list, whatever the status
      {"/_fault/status=403,body=object", 403, false, 0},
      {"/_fault/body=wrongtype", 200, false, 0},  // an id that is a number
      {"/_fault/body=malformed", 200, false, 0},
      {"/_fault/body=html", 200, false, 0},
      {"/_fault/body=empty", 200, false, 0},
      {"/_fault/body=deep", 200, false, 0},
      {"/_fault/huge=200000000", 200, false, 0},  // cut at the read cap
  };
  for (const Case& c : cases) {
    auto r = fetchDevices(config(c.apiPath));
    EXPECT_EQ(r.status, c.status) << c.apiPath;
    EXPECT_EQ(!r.err, c.ok) << c.apiPath << ": " << r.err.text();
    if (!c.ok) {
      // Every refused body, whatever its kind, is reported as the same unexpected-answer error.
      EXPECT_TRUE(r.err.is(errUnexpectedAnswer)) << c.apiPath;
    }
    EXPECT_EQ(r.devices.size(), c.count) << c.apiPath;
  }
}

// The server rejects this stale token with 401. Both fetchers turn a 401 into errSessionExpired,
// whose text is "sessão expirada".
TEST_F(Backend, RejectedTokenIsAnExpiredSession) {
  Config stale = config();
  stale.BackendToken = "dev-revogado";
  auto list = fetchDevices(stale);
  EXPECT_EQ(list.status, 401);
  EXPECT_EQ(list.err.text(), "sessão expirada");
  auto wg = fetchWgConfig(stale, "rt-001");
  EXPECT_EQ(wg.status, 401);
  EXPECT_TRUE(wg.err.is(errSessionExpired));
  auto forced = fetchDevices(config("/_fault/status=401"));
  EXPECT_TRUE(forced.err.is(errSessionExpired));
  // The status decides: a 401 whose body never ends is still an expired session, not a
  // time-out without an answer.
  auto stalledList = fetchDevices(config("/_fault/status=401,stall=body"));
  EXPECT_EQ(stalledList.status, 401);
  EXPECT_TRUE(stalledList.err.is(errSessionExpired)) << stalledList.err.text();
  Config stalled = config("/_fault/status=401,stall=body");
  auto stalledWg = fetchWgConfig(stalled, "rt-001");
  EXPECT_EQ(stalledWg.status, 401);
  EXPECT_TRUE(stalledWg.err.is(errSessionExpired)) << stalledWg.err.text();
}

// The POST to /_dev/fault-next arms the server to fail just the following request with 401. The
// request after that one gets the normal list again.
TEST_F(Backend, ServerSwitchFailsOnlyTheNextRequest) {
  HttpRequest set;
  set.method = "POST";
  set.url = testServer().https() + "/_dev/fault-next";
  set.body = "status=401";
  ASSERT_TRUE(httpSend({}, set).ok());
  EXPECT_EQ(fetchDevices(config()).status, 401);
  auto next = fetchDevices(config());
  EXPECT_EQ(next.status, 200);
  EXPECT_FALSE(next.err);
}

// Nothing listens on port 1 of the loopback address, so no answer arrives and the status stays 0.
// "::" cannot be parsed as an address. The error quotes the whole URL, machine identifier
// included, which shows the identifier is made before the address is checked.
TEST_F(Backend, NoAnswerIsStatusZero) {
  Config c = config();
  c.APIURL = "https://127.0.0.1:1";
  auto list = fetchDevices(c);
  EXPECT_EQ(list.status, 0);
  EXPECT_TRUE(list.err);
  c.APIURL = "::";
  auto wg = fetchWgConfig(c, "rt-001");
  EXPECT_EQ(wg.status, 0);
  EXPECT_EQ(wg.err.text(),
            "endereço inválido: ::/vpn/wg-config?machine=a0a1a2a3a4a5a6a7&device_id=rt-001");
}

// The first configuration request makes the machine identifier and saves it. Later requests read
// the saved one, so they succeed even with the random source failing.
TEST_F(Backend, AccessConfigurationForThisMachine) {
  Config c = config();
  auto r = fetchWgConfig(c, "rt-002");
  ASSERT_FALSE(r.err) << r.err.text();
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.config.WgConfig.find("[Interface]"), std::string::npos);
  EXPECT_EQ(r.config.PiLanIPs, (std::vector<std::string>{"192.168.50.1/24", "10.0.0.1/8"}));
  EXPECT_EQ(r.config.PiWgPort, 51820);
  EXPECT_EQ(r.config.IndustrialIP, "192.168.50.200");
  EXPECT_EQ(r.config.IndustrialPrefixLen, 24);
  EXPECT_EQ(r.config.PcWgIP, "10.77.0.2");
  // The identifier was made on this first request, saved, and stays the same afterwards.
  EXPECT_EQ(c.MachineID, "a0a1a2a3a4a5a6a7");
  EXPECT_EQ(loadConfig().MachineID, "a0a1a2a3a4a5a6a7");
  saveConfig(c);
  Config later = loadConfig();
  later.APIURL = c.APIURL;
  random.fail = true;
  // An empty device id leaves device_id out of the query entirely, as the last recorded URL shows.
  // The configuration request's deadline is longer than the device list's 15 s.
  ASSERT_FALSE(fetchWgConfig(later, "").err);
  auto seen = recorder.seen();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[seen.size() - 2].exchange.urlText,
            c.APIURL + "/vpn/wg-config?machine=a0a1a2a3a4a5a6a7&device_id=rt-002");
  EXPECT_EQ(seen.back().exchange.urlText, c.APIURL + "/vpn/wg-config?machine=a0a1a2a3a4a5a6a7");
  ASSERT_TRUE(seen.back().timeLeft);
  EXPECT_GT(*seen.back().timeLeft, 59s);
}

// Query values are form-encoded: a space becomes '+', '&' becomes %26, '/' becomes %2F, '?'
// becomes %3F, and 'ç' is written as its two UTF-8 bytes %C3%A7. The server answers 404, and the
// error describes only the shape of its body.
TEST_F(Backend, QueryValuesAreEscaped) {
  Config c = config();
  c.MachineID = "PC Sala&1";
  auto r = fetchWgConfig(c, "rt 9/ç?");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(recorder.seen().back().exchange.urlText,
            c.APIURL + "/vpn/wg-config?machine=PC+Sala%261&device_id=rt+9%2F%C3%A7%3F");
  EXPECT_EQ(r.err.text(),
            "config WireGuard não encontrada: resposta é um objeto com detail (texto)");
}

// Whether the leaking value is a closed string or one that never closes, the error only names the
// body's shape or its length, and the configuration stays empty.
TEST_F(Backend, TheConfigurationNeverAppearsInAnError) {
  struct Case {
    const char* what;
    std::string apiPath, expected;
  } cases[] = {
      {"closed value, port quoted", "/_fault/body=leak",
       "resposta é um objeto com wg_config (texto), pi_wg_port (texto)"},
      {"value never closed", "/_fault/status=500,body=leak-open", "resposta não é JSON (78 bytes)"},
  };
  for (const Case& c : cases) {
    Config cfg = config(c.apiPath);
    auto r = fetchWgConfig(cfg, "rt-001");
    ASSERT_TRUE(r.err) << c.what;
    EXPECT_EQ(r.err.text(), "config WireGuard não encontrada: " + c.expected) << c.what;
    EXPECT_EQ(r.err.text().find(kMarker), std::string::npos) << c.what;
    EXPECT_EQ(r.config.WgConfig, "") << c.what;
    // Logging the error the same way the connect flow does shows that the marker cannot reach
    // log.txt through the error either.
    logf("ERRO fetchWgConfig: %v", r.err);  // as the connect flow logs it
  }
  EXPECT_NE(logText().find("config WireGuard"), std::string::npos);
  EXPECT_EQ(logText().find(kMarker), std::string::npos);
}

// A redirect to plain http is refused before any answer is read. The status therefore stays 0, and
// neither a configuration nor a device list comes back. rfind(prefix, 0) == 0 means "starts with".
TEST_F(Backend, AnAnswerOverPlainHttpIsNeverTheConfiguration) {
  Config c = config("/_fault/redirect=http");
  auto r = fetchWgConfig(c, "rt-001");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.config.WgConfig, "");
  EXPECT_EQ(r.err.text().rfind("redirecionamento recusado para endereço não https: http://", 0), 0u)
      << r.err.text();
  auto list = fetchDevices(config("/_fault/redirect=http"));
  EXPECT_EQ(list.status, 0);
  EXPECT_TRUE(list.devices.empty());
}

// Each of these bodies arrives with status 200 and is still refused. The error carries the fixed
// prefix and never the "PrivateKey" text.
TEST_F(Backend, AccessConfigurationAnswersThatAreRefused) {
  for (std::string path :
       {"/_fault/body=wrongtype", "/_fault/body=null", "/_fault/body=object", "/_fault/body=deep",
        "/_fault/body=malformed", "/_fault/huge=200000000"}) {
    Config cfg = config(path);
    auto r = fetchWgConfig(cfg, "rt-001");
    EXPECT_EQ(r.status, 200) << path;
    ASSERT_TRUE(r.err) << path;
    EXPECT_EQ(r.err.text().rfind("config WireGuard não encontrada: ", 0), 0u) << path;
    EXPECT_EQ(r.err.text().find("PrivateKey"), std::string::npos) << path;
  }
}

// The three fake answers serve the three requests below in turn. Each comes with status 200 and
// the connection-reset error.
TEST(BrokenAnswers, ABodyThatBreaksOffAfterTheStatusIsAnUnexpectedAnswer) {
  ConfigFixture files;
  FakeSecureRandom random;
  ScopedSeam<SecureRandom> randomSeam{replaceSecureRandom, random};
  FakeHttpTransport fake;
  ScopedSeam<HttpTransport> seam{replaceHttpTransport, fake};
  const Error reset = Error::make("GET https://api.example: conexão interrompida");
  const std::string cutBody = R"({"pi_wg_port":1,"wg_config":"[Interface]
PrivateKey = )" + std::string(kMarker);
  // The third body is complete, well-formed JSON, yet it still counts as a failure because the
  // read broke off. It must never become the configuration.
  fake.answers = {
      {HttpAnswer{200, "", R"([{"id":"rt-001"},{"id":"rt)", false, reset}, {}},
      {HttpAnswer{200, "", cutBody, false, reset}, {}},
      {HttpAnswer{200, "", R"({"wg_config":"[Interface]"})", false, reset}, {}},
  };
  Config c = loadConfig();
  c.APIURL = "https://api.example";
  c.BackendToken = "tok";
  auto list = fetchDevices(c);
  EXPECT_EQ(list.status, 200);
  EXPECT_TRUE(list.err.is(errUnexpectedAnswer)) << list.err.text();
  EXPECT_TRUE(list.devices.empty());
  auto cut = fetchWgConfig(c, "rt-001");
  EXPECT_EQ(cut.status, 200);
  // The error gives only the number of bytes that arrived, not their content.
  EXPECT_EQ(cut.err.text(), "config WireGuard não encontrada: resposta interrompida após " +
                                std::to_string(cutBody.size()) + " bytes");
  auto whole = fetchWgConfig(c, "rt-001");
  EXPECT_EQ(whole.status, 200);
  EXPECT_TRUE(whole.err);
  EXPECT_EQ(whole.config.WgConfig, "");
}

// The identifier is made once from the secure random source as sixteen hex digits and saved with
// the configuration. After that, a failing random source no longer matters.
TEST(MachineID, RandomHexOrHostNameAndTime) {
  ConfigFixture files;
  FakeSecureRandom random;
  ScopedSeam<SecureRandom> randomSeam{replaceSecureRandom, random};
  FakeClock clock;
  ScopedSeam<Clock> clockSeam{replaceClock, clock};

  Config c = loadConfig();
  EXPECT_EQ(machineID(c), "a0a1a2a3a4a5a6a7");
  EXPECT_EQ(loadConfig().MachineID, "a0a1a2a3a4a5a6a7");
  random.fail = true;
  EXPECT_EQ(machineID(c), "a0a1a2a3a4a5a6a7");  // made once, kept for good

  // A fresh Config has no identifier, and the random source is still failing here. The identifier
  // then falls back to the host name, a dash and the fake clock's reading, and that value is saved
  // too.
  Config fresh;
  files.machine.hostName = "Oficina-PC";
  EXPECT_EQ(machineID(fresh), "Oficina-PC-1700000000000000000");
  EXPECT_EQ(loadConfig().MachineID, "Oficina-PC-1700000000000000000");
}

// The cases follow Go's encoding/json. null gives an empty list, and [null] gives one device with
// default fields. Member names match regardless of case, and unknown members are ignored even when
// nested. A member that is null keeps its default. A wrong type, an object at the top, trailing
// data, a cut-off list or an empty body all fail.
TEST(DecodeDevices, GoStyleDecoding) {
  struct Case {
    std::string body;
    bool ok;
    std::size_t count;
  } cases[] = {
      {"null", true, 0},
      {"[]", true, 0},
      {" [ null ] ", true, 1},
      {R"([{"ID":"a","NAME":"b","Online":true,"x":{"y":[1]}}])", true, 1},
      {R"([{"id":null,"online":null,"last_status":null}])", true, 1},
      {R"([{"id":1}])", false, 0},
      {R"([{"online":"true"}])", false, 0},
      {R"([{"last_status":"wifi"}])", false, 0},
      {R"([{"last_status":{"wan_active":3}}])", false, 0},
      {R"({"id":"a"})", false, 0},
      {R"([] [])", false, 0},
      {R"([{"id":"a"})", false, 0},
      {"", false, 0},
      {"\"x\"", false, 0},
  };
  for (const Case& c : cases) {
    auto r = decodeDevices(c.body);
    EXPECT_EQ(r.ok(), c.ok) << c.body;
    EXPECT_EQ(r.value.size(), c.count) << c.body;
  }
  auto named = decodeDevices(R"([{"ID":"a","NAME":"b","Online":true}])");
  EXPECT_EQ(named.value[0].ID, "a");
  EXPECT_EQ(named.value[0].Name, "b");
  EXPECT_TRUE(named.value[0].Online);
}

// One bad character or one odd member costs that character or member, not the router list.
TEST(DecodeDevices, ForgivesWhatCommonDecodersForgive) {
  auto list = decodeDevices(
      "[{\"id\":\"rt-1\",\"name\":\"F\xe1"
      "brica \\udc00\",\"uptime\":1e999},"
      R"({"id":"rt-2","NAME":"antes","name":"depois","Online":false,"ONLINE":true},)"
      R"({"id":"rt-3","name":"depois","NAME":"antes"}])");
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list.value.size(), 3u);
  EXPECT_EQ(list.value[0].Name, "F\uFFFDbrica \uFFFD");
  // When two spellings of one member appear, the later one wins. That is why rt-2 ends up online
  // and rt-3 is named "antes".
  EXPECT_EQ(list.value[1].Name, "depois");  // the later of two names that differ in case
  EXPECT_TRUE(list.value[1].Online);
  EXPECT_EQ(list.value[2].Name, "antes");
  // A wrongly typed member still fails the list, also when a later one would be right.
  EXPECT_FALSE(decodeDevices(R"([{"id":1,"ID":"rt-1"}])").ok());
}

// Integer fields take only JSON numbers that are whole and fit. A quoted number, a fraction,
// 99999999999 or 1e400 fails. Huge numbers in unknown members are skipped, null inside pi_lan_ips
// is allowed, and a number in that list is not.
TEST(DecodeWgConfig, NumbersMustBeIntegers) {
  struct Case {
    std::string body;
    bool ok;
  } cases[] = {
      {R"({"wg_config":"c","pi_wg_port":51820,"industrial_prefixlen":24})", true},
      {R"({"wg_config":"c","pi_wg_port":"51820"})", false},
      {R"({"wg_config":"c","pi_wg_port":51820.5})", false},
      {R"({"wg_config":"c","industrial_prefixlen":99999999999})", false},
      {R"({"wg_config":"c","pi_wg_port":1e400})", false},
      {R"({"wg_config":"c","futuro":1e400,"outro":[-1e999]})", true},
      {R"({"wg_config":"c","pi_lan_ips":["a",null]})", true},
      {R"({"wg_config":"c","pi_lan_ips":"a"})", false},
      {R"({"wg_config":"c","pi_lan_ips":[1]})", false},
      {R"({"wg_config":5})", false},
      {"[]", false},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeWgConfig(c.body).ok(), c.ok) << c.body;
}

// A refused answer is never quoted, whatever member the key hides under or however it is
// spelled: the error names only the answer's shape.
TEST(DescribeAnswerShape, NamesKindsAndShortNamesNeverValues) {
  // The key and its base64 form are placed where a value, a member name or raw text would go. The
  // error must quote neither of them, not even their first twelve characters.
  const std::string key = "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=";
  const std::string encodedConfig = base64Encode("[Interface]\nPrivateKey = " + key + "\n");
  struct Case {
    std::string body, shape;
  } cases[] = {
      {R"({"detail": "dispositivo não encontrado"})", "é um objeto com detail (texto)"},
      {R"({"pk":")" + key + R"("})", "é um objeto com pk (texto)"},
      {R"({"data":")" + encodedConfig + R"(","n":1})", "é um objeto com data (texto), n (inteiro)"},
      {R"({")" + key + R"(":1})", "é um objeto com 1 membro"},  // a key as the name
      {R"({")" + key.substr(0, 33) + R"(":1,"a b":2,"ok":3})",
       "é um objeto com ok (inteiro) e mais 2 membros"},
      {R"({"wg_config":"","pi_wg_port":"51820","pi_lan_ips":["x"],"x":{"k":"v"},"y":null,)"
       R"("z":true,"w":1.5})",
       "é um objeto com wg_config (texto vazio), pi_wg_port (texto), pi_lan_ips (lista), x "
       "(objeto), "
       "y (null), z (booleano), w (número)"},
      {"{}", "é um objeto vazio"},
      {R"(")" + encodedConfig + R"(")", "é um texto"},
      {R"([")" + key + R"("])", "é uma lista"},
      {"null", "é null"},
      {"51820", "é um número"},
      {"[Interface]\nPrivateKey = " + key,
       "não é JSON (" + std::to_string(25 + key.size()) + " bytes)"},
      {"", "não é JSON (0 bytes)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describeAnswerShape(c.body), c.shape) << c.body;
    const std::string error = wgConfigNotFound(c.body).text();
    EXPECT_EQ(error, "config WireGuard não encontrada: resposta " + c.shape);
    EXPECT_EQ(error.find(key.substr(0, 12)), std::string::npos) << error;
    EXPECT_EQ(error.find(encodedConfig.substr(0, 12)), std::string::npos) << error;
  }
  // However many members, a short line: twelve names, the rest counted.
  std::string many = "{";
  // The members are m0 to m999, all integers. The shape names the first twelve, m0 to m11, and
  // counts the remaining 1000 − 12 = 988, so the line stays under 300 characters.
  for (int i = 0; i < 1000; ++i) many += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":1";
  const std::string shape = describeAnswerShape(many + "}");
  EXPECT_TRUE(shape.ends_with("m11 (inteiro) e mais 988 membros")) << shape;
  EXPECT_LT(shape.size(), 300u);
}

}  // namespace
}  // namespace orvane
