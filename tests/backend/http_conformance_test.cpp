// What every HTTP transport must do, checked against a real server on loopback over HTTP and
// HTTPS. The same source runs natively against libcurl and under Wine against WinHTTP.
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "platform/http.h"
#include "tests/backend/test_server.h"
#include "tests/support/seams.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class HttpConformance : public ::testing::TestWithParam<std::string> {
 protected:
  void TearDown() override {
    for (const char* name :
         {"HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY", "http_proxy", "https_proxy", "no_proxy"}) {
      setTestEnvironment(name, std::nullopt);
    }
  }
  std::string base() const {
    return GetParam() == "https" ? testServer().https() : testServer().http();
  }
  Result<HttpResponse> get(const std::string& path, HttpClient client = {}, HttpRead read = {},
                           std::string authorization = "") {
    HttpRequest request;
    request.url = base() + path;
    request.authorization = std::move(authorization);
    return httpSend(client, request, read);
  }

  ScopedSeam<HttpTransport> transport{replaceHttpTransport, transportUnderTest()};
};

TEST_P(HttpConformance, StatusAndBodyOfAnyAnswer) {
  for (int status : {200, 201, 401, 403, 404, 500}) {
    auto r = get("/_fault/status=" + std::to_string(status) + "/downloads/latest.json");
    ASSERT_TRUE(r.ok()) << r.err.text();
    EXPECT_EQ(r.value.status, status);
    EXPECT_NE(r.value.body.find("\"version\": \"2.3.0\""), std::string::npos) << r.value.body;
    EXPECT_FALSE(r.value.truncated);
  }
}

TEST_P(HttpConformance, SendsOnlyTheDefaultHeadersAndAuthorization) {
  // Whatever the client library adds by itself; nothing else may go out.
  const std::set<std::string> defaults = {"host",          "accept",         "user-agent",
                                          "connection",    "content-length", "content-type",
                                          "cache-control", "pragma",         "accept-encoding"};
  for (std::string authorization : {"", "Bearer tok-123"}) {
    auto r = get("/_dev/echo", {}, {}, authorization);
    ASSERT_TRUE(r.ok()) << r.err.text();
    EchoedRequest echo = parseEcho(r.value.body);
    EXPECT_EQ(echo.requestLine, "GET /_dev/echo HTTP/1.1");
    for (const auto& [name, value] : echo.headers) {
      if (name == "authorization") continue;
      EXPECT_TRUE(defaults.count(name)) << "unexpected header " << name << ": " << value;
    }
    EXPECT_EQ(echo.header("authorization"),
              authorization.empty() ? std::nullopt : std::optional(authorization));
    EXPECT_EQ(echo.header("host"), base().substr(base().find("//") + 2));
  }
}

TEST_P(HttpConformance, PostsTheFormBodyByteForByte) {
  HttpRequest request;
  request.method = "POST";
  request.url = base() + "/_dev/echo";
  request.contentType = "application/x-www-form-urlencoded";
  request.body = formEncode({{"username", "eng@site.com.br"}, {"password", " s3n&ha=+ção "}});
  auto r = httpSend({}, request);
  ASSERT_TRUE(r.ok()) << r.err.text();
  EchoedRequest echo = parseEcho(r.value.body);
  EXPECT_EQ(echo.requestLine, "POST /_dev/echo HTTP/1.1");
  EXPECT_EQ(echo.body, "password=+s3n%26ha%3D%2B%C3%A7%C3%A3o+&username=eng%40site.com.br");
  EXPECT_EQ(echo.header("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(echo.header("content-length"), std::to_string(request.body.size()));
  EXPECT_FALSE(echo.header("expect"));
}

TEST_P(HttpConformance, OverallTimeLimitCoversTheWaitAndTheWholeBody) {
  struct Case {
    const char* what;
    std::string fault, path;
  } cases[] = {
      {"no answer at all", "stall=head", "/devices"},
      {"half a body, then silence", "stall=body", "/downloads/latest.json"},
      {"a body that trickles", "slow=100", "/downloads/latest.json"},
  };
  for (const Case& c : cases) {
    const std::string tag = "timeout-" + GetParam() + "-" + c.fault;
    const auto start = Clock::now();
    auto r = get("/_fault/" + c.fault + ",tag=" + tag + c.path, HttpClient{400ms});
    const auto took = Clock::now() - start;
    EXPECT_FALSE(r.ok()) << c.what;
    EXPECT_TRUE(isHttpTimeout(r.err)) << c.what << ": " << r.err.text();
    EXPECT_GE(took, 350ms) << c.what;
    EXPECT_LT(took, 10s) << c.what;
    // A connection whose answer never ends is dropped, not left open. (A trickle ends by
    // itself; a client may then keep the connection for the next request.)
    if (c.fault.rfind("stall", 0) != 0) continue;
    auto closed = get("/_dev/closed?tag=" + tag, HttpClient{20s});
    ASSERT_TRUE(closed.ok()) << closed.err.text();
    EXPECT_EQ(closed.value.body, "closed") << c.what;
  }
}

TEST_P(HttpConformance, UnwantedBodyIsNeverWaitedFor) {
  // A refusal whose body stalls is answered on its status as soon as the head arrives.
  const std::string tag = "unwanted-" + GetParam();
  const auto start = Clock::now();
  auto r = get("/_fault/status=401,stall=body,tag=" + tag + "/devices", HttpClient{20s},
               HttpRead{65536, nullptr, [](int status) { return status != 401; }});
  ASSERT_TRUE(r.ok()) << r.err.text();
  EXPECT_EQ(r.value.status, 401);
  EXPECT_EQ(r.value.body, "");
  EXPECT_LT(Clock::now() - start, 10s);
  auto closed = get("/_dev/closed?tag=" + tag, HttpClient{20s});
  ASSERT_TRUE(closed.ok()) << closed.err.text();
  EXPECT_EQ(closed.value.body, "closed");
  // A wanted status is read whole, and a redirect is still followed.
  auto wanted = get("/_fault/redirect=" + GetParam() + "/downloads/latest.json", {},
                    HttpRead{65536, nullptr, [](int status) { return status == 200; }});
  ASSERT_TRUE(wanted.ok()) << wanted.err.text();
  EXPECT_EQ(wanted.value.status, 200);
  EXPECT_NE(wanted.value.body.find("2.3.0"), std::string::npos);
}

TEST_P(HttpConformance, ABodyThatBreaksOffKeepsItsStatusWhenAsked) {
  auto r = get("/_fault/stall=body/downloads/latest.json", HttpClient{400ms},
               HttpRead{65536, nullptr, {}, true});
  ASSERT_TRUE(r.ok()) << r.err.text();
  EXPECT_EQ(r.value.status, 200);
  EXPECT_TRUE(isHttpTimeout(r.value.bodyError)) << r.value.bodyError.text();
  EXPECT_EQ(r.value.body.substr(0, 1), "{");  // the half that came
  // No answer at all stays an error.
  auto none = get("/_fault/stall=head/downloads/latest.json", HttpClient{400ms},
                  HttpRead{65536, nullptr, {}, true});
  EXPECT_TRUE(isHttpTimeout(none.err)) << none.err.text();
}

TEST_P(HttpConformance, ReadCapKeepsThePrefixAndDropsTheConnection) {
  const std::string tag = "cap-" + GetParam();
  auto r = get("/_fault/huge=200000000,tag=" + tag + "/downloads/latest.json", HttpClient{30s},
               HttpRead{65536, nullptr});
  ASSERT_TRUE(r.ok()) << r.err.text();
  EXPECT_EQ(r.value.status, 200);
  EXPECT_TRUE(r.value.truncated);
  ASSERT_EQ(r.value.body.size(), 65536u);
  EXPECT_EQ(r.value.body.substr(0, 7), "[{\"id\":");
  // The server sees its 200 MB answer abandoned: the client closed that connection.
  auto closed = get("/_dev/closed?tag=" + tag, HttpClient{20s});
  ASSERT_TRUE(closed.ok()) << closed.err.text();
  EXPECT_EQ(closed.value.body, "closed");
}

TEST_P(HttpConformance, BodyWithinTheCapIsWhole) {
  auto r = get("/downloads/latest.json", {}, HttpRead{65536, nullptr});
  ASSERT_TRUE(r.ok()) << r.err.text();
  EXPECT_FALSE(r.value.truncated);
  EXPECT_EQ(r.value.body.back(), '}');
}

TEST_P(HttpConformance, SinkReceivesTheWholeBodyAndCanStopIt) {
  std::size_t received = 0;
  std::string first;
  auto r = get("/downloads/OrvaneConnect-Setup.exe", HttpClient{60s},
               HttpRead{std::numeric_limits<std::size_t>::max(), [&](std::string_view piece) {
                          if (first.empty()) first = piece.substr(0, 2);
                          received += piece.size();
                          return Error();
                        }});
  ASSERT_TRUE(r.ok()) << r.err.text();
  EXPECT_EQ(received, 3'500'000u);
  EXPECT_EQ(first, "MZ");
  EXPECT_TRUE(r.value.body.empty());

  const Error full = Error::make("disco cheio");
  auto stopped = get(
      "/downloads/OrvaneConnect-Setup.exe", HttpClient{60s},
      HttpRead{std::numeric_limits<std::size_t>::max(), [&](std::string_view) { return full; }});
  EXPECT_TRUE(stopped.err.is(full)) << stopped.err.text();
}

TEST_P(HttpConformance, FollowsRedirectsButTheDownloadOnlyToHttps) {
  auto followed = get("/_fault/redirect=" + GetParam() + "/downloads/latest.json");
  ASSERT_TRUE(followed.ok()) << followed.err.text();
  EXPECT_EQ(followed.value.status, 200);

  HttpRequest download;
  download.url = testServer().https() + "/_fault/redirect=http/downloads/OrvaneConnect-Setup.exe";
  auto toHttp = httpSend(HttpClient{60s, true}, download);
  ASSERT_FALSE(toHttp.ok());
  EXPECT_EQ(
      toHttp.err.text().rfind("redirecionamento recusado para endereço não https: http://", 0), 0u)
      << toHttp.err.text();
  download.url = testServer().https() + "/_fault/redirect=https/downloads/OrvaneConnect-Setup.exe";
  auto toHttps = httpSend(HttpClient{60s, true}, download, HttpRead{1024, nullptr});
  ASSERT_TRUE(toHttps.ok()) << toHttps.err.text();
  EXPECT_EQ(toHttps.value.body.substr(0, 2), "MZ");

  auto loop = get("/_fault/redirect=loop/_fault/redirect=loop/x");
  EXPECT_FALSE(loop.ok());
}

TEST_P(HttpConformance, TheTokenAndTheFormGoOnlyToTheirOwnOrigin) {
  const std::string token = "Bearer tok-123";
  const std::string other =
      GetParam() + "://127.0.0.1:" +
      std::to_string(GetParam() == "https" ? testServer().httpsAltPort : testServer().httpAltPort);
  auto post = [&](const std::string& path) {
    HttpRequest request{"POST", base() + path, token, "application/x-www-form-urlencoded",
                        "password=segredo"};
    return httpSend(HttpClient{20s}, request);
  };
  // The same origin gets the token again and, after 307 and 308, the form.
  for (const char* code : {"307", "308"}) {
    auto r = post("/_fault/redirect=" + GetParam() + ",code=" + code + "/_dev/echo");
    ASSERT_TRUE(r.ok()) << r.err.text();
    EchoedRequest echo = parseEcho(r.value.body);
    EXPECT_EQ(echo.requestLine, "POST /_dev/echo HTTP/1.1") << code;
    EXPECT_EQ(echo.body, "password=segredo") << code;
    EXPECT_EQ(echo.header("authorization"), token) << code;
  }
  // Another port is another origin: the token stays behind, and the form is not sent again.
  auto moved = get("/_fault/redirect=port/_dev/echo", HttpClient{20s}, {}, token);
  ASSERT_TRUE(moved.ok()) << moved.err.text();
  EXPECT_EQ(parseEcho(moved.value.body).requestLine, "GET /_dev/echo HTTP/1.1");
  EXPECT_FALSE(parseEcho(moved.value.body).header("authorization"));
  for (const char* code : {"307", "308"}) {
    auto r = post(std::string("/_fault/redirect=port,code=") + code + "/_dev/echo");
    ASSERT_FALSE(r.ok()) << code;
    EXPECT_EQ(r.err.text(), "redirecionamento recusado para outra origem: " + other + "/_dev/echo");
  }
}

TEST_P(HttpConformance, ProxyFromTheEnvironment) {
  const std::string proxy = testServer().http();
  // A name no one resolves: the request can only arrive through the proxy.
  setTestEnvironment(GetParam() == "https" ? "HTTPS_PROXY" : "HTTP_PROXY", proxy);
  HttpRequest request;
  request.url = GetParam() + "://backend.test/_dev/echo";
  auto r = httpSend(HttpClient{20s}, request);
  ASSERT_TRUE(r.ok()) << r.err.text();
  EchoedRequest echo = parseEcho(r.value.body);
  auto endsWith = [](const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  };
  EXPECT_TRUE(endsWith(echo.requestLine, "/_dev/echo HTTP/1.1")) << echo.requestLine;
  if (GetParam() == "https") {
    // Through a tunnel to the named host; what goes inside it is end-to-end TLS.
    EXPECT_EQ(echo.connectLine, "CONNECT backend.test:443");
  } else {
    // The proxy gets the whole address (some clients write the default port too).
    EXPECT_EQ(echo.requestLine.rfind("GET http://backend.test", 0), 0u) << echo.requestLine;
  }

  // Loopback never goes through a proxy, even one that is down.
  setTestEnvironment("HTTP_PROXY", "http://127.0.0.1:1");
  setTestEnvironment("HTTPS_PROXY", "http://127.0.0.1:1");
  auto direct = get("/_dev/echo", HttpClient{20s});
  ASSERT_TRUE(direct.ok()) << direct.err.text();
  EXPECT_EQ(parseEcho(direct.value.body).requestLine, "GET /_dev/echo HTTP/1.1");
}

TEST_P(HttpConformance, NoServerIsATransportErrorNotAnAnswer) {
  HttpRequest request;
  request.url = GetParam() + "://127.0.0.1:1/devices";  // nothing listens on port 1
  auto r = httpSend(HttpClient{20s}, request);
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(isHttpTimeout(r.err)) << r.err.text();
  EXPECT_EQ(r.value.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Schemes, HttpConformance, ::testing::Values("http", "https"),
                         [](const auto& info) { return info.param; });

TEST(HttpConformanceTls, NoRequestFollowsARedirectFromHttpsToHttp) {
  ScopedSeam<HttpTransport> transport{replaceHttpTransport, transportUnderTest()};
  const std::string plain = testServer().http();
  // The sign-in form with its password, and the request whose answer holds the tunnel's key.
  for (const char* code : {"302", "307", "308"}) {
    HttpRequest login{
        "POST", testServer().https() + "/_fault/redirect=http,code=" + code + "/auth/login", "",
        "application/x-www-form-urlencoded", "password=demo123&username=demo%40orvane.test"};
    auto r = httpSend({}, login);
    ASSERT_FALSE(r.ok()) << code;
    EXPECT_EQ(r.err.text(),
              "redirecionamento recusado para endereço não https: " + plain + "/auth/login");
  }
  HttpRequest config{"GET", testServer().https() + "/_fault/redirect=http/vpn/wg-config?machine=m",
                     "Bearer tok"};
  auto r = httpSend(HttpClient{60s}, config);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.err.text(), "redirecionamento recusado para endereço não https: " + plain +
                              "/vpn/wg-config?machine=m");
}

TEST(HttpConformanceTls, OneDeadlineForTheHandshakeAndTheAnswer) {
  // Every connection to this port waits before its TLS handshake; the head of the answer then
  // waits as long again. Each wait fits the limit, the two together do not.
  ScopedSeam<HttpTransport> transport{replaceHttpTransport, transportUnderTest()};
  const auto wait = testServer().slowHandshake;
  const auto limit = wait + wait / 3;
  HttpRequest request;
  request.url = "https://127.0.0.1:" + std::to_string(testServer().slowHandshakePort) +
                "/_fault/delay=" + std::to_string(wait.count()) + "/downloads/latest.json";
  auto start = Clock::now();
  auto r =
      httpSend(HttpClient{std::chrono::duration_cast<std::chrono::milliseconds>(limit)}, request);
  auto took = Clock::now() - start;
  EXPECT_FALSE(r.ok()) << "answered after " << (took / 1ms) << " ms";
  EXPECT_TRUE(isHttpTimeout(r.err)) << r.err.text();
  EXPECT_GE(took, limit - 50ms);
  EXPECT_LT(took, limit + wait / 2);
  // A handshake that takes longer than the whole limit is a time-out too, not a TLS failure.
  start = Clock::now();
  auto stalled = httpSend(HttpClient{wait / 3}, request);
  took = Clock::now() - start;
  EXPECT_TRUE(isHttpTimeout(stalled.err)) << stalled.err.text();
  EXPECT_LT(took, wait);
}

TEST(HttpConformanceTls, RefusesACertificateFromAnUnknownAuthority) {
  // The same server behind a self-signed certificate for the same names.
  ScopedSeam<HttpTransport> transport{replaceHttpTransport, transportUnderTest()};
  HttpRequest request;
  request.url = "https://127.0.0.1:" + std::to_string(testServer().untrustedPort) + "/devices";
  auto r = httpSend(HttpClient{20s}, request);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.value.status, 0);
}

}  // namespace
}  // namespace orvane
