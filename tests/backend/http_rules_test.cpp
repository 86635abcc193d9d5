// The rules every transport shares: addresses, escaping, the proxy environment, redirects.
#include <gtest/gtest.h>

#include "platform/fake/fake_http.h"
#include "platform/http.h"
#include "tests/support/seams.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

// Letters, digits and "-", "_", ".", "~" pass unchanged. A space becomes "+", and every other byte
// becomes %XX in upper-case hex. That is why a literal "+" must turn into %2B, so it stays
// distinct from a space. UTF-8 text is escaped byte by byte, so "ç" gives %C3%A7. formEncode joins
// the pairs sorted by name, so "password" comes before "username" even though it was given second.
TEST(QueryEscape, EscapesLikeAFormEncoder) {
  EXPECT_EQ(queryEscape("abc-_.~XYZ019"), "abc-_.~XYZ019");
  EXPECT_EQ(queryEscape("a b&c=d/e?f#g+h%"), "a+b%26c%3Dd%2Fe%3Ff%23g%2Bh%25");
  EXPECT_EQ(queryEscape("ção"), "%C3%A7%C3%A3o");
  EXPECT_EQ(formEncode({{"username", "x"}, {"password", " y "}}), "password=+y+&username=x");
}

// Each case gives the host, the path-and-query, the port and the authority that parsing must
// produce.
TEST(ParseURL, AcceptsHttpAndHttpsAddresses) {
  struct Case {
    std::string url, host, path, authority;
    int port;
  } cases[] = {
      {"https://API.Example.com", "api.example.com", "/", "api.example.com", 443},
      {"http://127.0.0.1:8080/x/y?z=1#frag", "127.0.0.1", "/x/y?z=1", "127.0.0.1:8080", 8080},
      {"https://user:pw@h:443?q", "h", "/?q", "h", 443},
      {"http://[::1]:9/p", "::1", "/p", "[::1]:9", 9},
  };
  // In the first case the host is lower-cased, an empty path becomes "/", and 443 is implied, so
  // the authority omits the port. In the second the fragment is dropped and the explicit 8080
  // stays in the authority. The "user:pw@" part is discarded, and "?q" right after the host gives
  // "/?q". An IPv6 host is stored without brackets, but authority() puts them back.
  for (const Case& c : cases) {
    auto r = parseURL(c.url);
    ASSERT_TRUE(r.ok()) << c.url;
    EXPECT_EQ(r.value.host, c.host) << c.url;
    EXPECT_EQ(r.value.pathAndQuery, c.path) << c.url;
    EXPECT_EQ(r.value.port, c.port) << c.url;
    EXPECT_EQ(r.value.authority(), c.authority) << c.url;
  }
}

// Every refusal uses the same message: the prefix followed by the raw input. The inputs cover a
// missing scheme, a scheme other than http or https, an empty host, port 0, a port above 65535 or
// one that is not a number, a space in the host, a CR/LF that would break into header lines, and
// an unclosed IPv6 bracket.
TEST(ParseURL, RefusesWhatIsNotAnAddress) {
  for (const char* url :
       {"", "api.example.com/devices", "ftp://h/", "https://", "https://:80/", "http://h:0/",
        "http://h:99999/", "http://h:x/", "http://h /", "http://h/\r\nX: y", "http://[::1/"}) {
    auto r = parseURL(url);
    EXPECT_FALSE(r.ok()) << url;
    EXPECT_EQ(r.err.text(), std::string("endereço inválido: ") + url);
  }
}

// The base is https on port 8443. An absolute location replaces everything. "//o/p" keeps only the
// scheme, so the default port applies and no ":8443" appears. A rooted path keeps the scheme and
// the authority. A bare name replaces the last segment, so /a/b becomes /a/c. A query-only
// reference keeps the path and swaps the query.
TEST(ResolveReference, AbsoluteRootedAndRelativeLocations) {
  auto base = parseURL("https://h:8443/a/b?x=1").value;
  EXPECT_EQ(resolveReference(base, "http://o/p"), "http://o/p");
  EXPECT_EQ(resolveReference(base, "//o/p"), "https://o/p");
  EXPECT_EQ(resolveReference(base, "/p?q"), "https://h:8443/p?q");
  EXPECT_EQ(resolveReference(base, "c"), "https://h:8443/a/c");
  EXPECT_EQ(resolveReference(base, "?y=2"), "https://h:8443/a/b?y=2");
}

TEST(ProxyFor, FollowsTheProxyVariablesAndNoProxyRules) {
  struct Case {
    std::string url;
    ProxyEnvironment env;
    std::string proxy;  // empty: direct
  } cases[] = {
      {"https://api.x.com", {"p:3128", "", ""}, "http://p:3128/"},
      {"https://api.x.com", {"", "http://p:3128", ""}, ""},  // http proxy is not for https
      {"http://api.x.com", {"", "http://p:3128", ""}, "http://p:3128/"},
      {"http://api.x.com", {"", "http://p:3128", "", true}, ""},  // CGI: HTTP_PROXY ignored
      {"https://localhost:1/", {"http://p", "", ""}, ""},
      {"https://127.0.0.9/", {"http://p", "", ""}, ""},
      {"https://[::1]/", {"http://p", "", ""}, ""},
      {"https://api.x.com", {"http://p", "", "*"}, ""},
      {"https://api.x.com", {"http://p", "", "other.com, x.com"}, ""},
      {"https://x.com", {"http://p", "", "x.com"}, ""},
      {"https://x.com", {"http://p", "", ".x.com"}, "http://p/"},
      {"https://a.x.com", {"http://p", "", "*.x.com"}, ""},
      {"https://ax.com", {"http://p", "", "x.com"}, "http://p/"},
      {"https://api.x.com", {"http://p", "", "api.x.com:443"}, ""},
      {"https://api.x.com", {"http://p", "", "api.x.com:8443"}, "http://p/"},
      {"https://10.1.2.3/", {"http://p", "", "10.0.0.0/8"}, ""},
      {"https://11.1.2.3/", {"http://p", "", "10.0.0.0/8"}, "http://p/"},
      {"https://10.1.2.3/", {"http://p", "", "10.1.2.3"}, ""},
      {"https://API.X.COM", {"http://p", "", " API.x.com "}, ""},
  };
  // The result is rebuilt as scheme, "://", authority and path, so a direct connection compares as
  // the empty string.
  for (const Case& c : cases) {
    auto proxy = proxyFor(parseURL(c.url).value, c.env);
    std::string got = proxy ? proxy->scheme + "://" + proxy->authority() + proxy->pathAndQuery : "";
    EXPECT_EQ(got, c.proxy) << c.url << " NO_PROXY=" << c.env.noProxy;
  }
}

// This fixture installs a FakeHttpTransport through the seam. The fake replays the scripted
// answers one per exchange and records what was sent, including any remaining time, for inspection
// through seen().
class Redirects : public ::testing::Test {
 protected:
  // This builds a redirect answer that carries the given Location and an empty body.
  static HttpAnswer redirect(int status, std::string location) {
    return HttpAnswer{status, std::move(location), "", false};
  }
  // The final answer's body "fim" lets a test tell the end of a chain from a redirect.
  static HttpAnswer ok() { return HttpAnswer{200, "", "fim", false}; }
  FakeHttpTransport fake;
  ScopedSeam<HttpTransport> seam{replaceHttpTransport, fake};
};

TEST_F(Redirects, TokenStaysWithItsHostAndPostTurnsIntoGet) {
  // A relative 302 on the same host comes first, then a 307 to another host, then the final 200.
  fake.answers = {
      {redirect(302, "/next"), {}}, {redirect(307, "https://other.example/again"), {}}, {ok(), {}}};
  HttpRequest request{"POST", "https://api.example/start", "Bearer t", "text/plain", "corpo"};
  auto r = httpSend({}, request);
  ASSERT_TRUE(r.ok()) << r.err.text();
  EXPECT_EQ(r.value.body, "fim");
  auto seen = fake.seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].exchange.method, "POST");
  EXPECT_EQ(seen[0].exchange.body, "corpo");
  EXPECT_EQ(seen[1].exchange.urlText, "https://api.example/next");
  // A 302 turns the POST into a GET and drops the body. The token still goes, because the host is
  // unchanged.
  EXPECT_EQ(seen[1].exchange.method, "GET");  // 302 after a POST
  EXPECT_EQ(seen[1].exchange.body, "");
  // The Content-Type went away with the body, so Authorization is the only header left.
  ASSERT_EQ(seen[1].exchange.headers.size(), 1u);
  EXPECT_EQ(seen[1].exchange.headers[0].first, "Authorization");
  EXPECT_EQ(seen[2].exchange.urlText, "https://other.example/again");
  EXPECT_TRUE(seen[2].exchange.headers.empty());  // no token for another host
}

// The second HttpClient field turns on the https-only rule. A redirect to http fails after the
// first exchange. A plain-http start URL is refused before anything reaches the fake, so the
// recorded count stays at 1 across both calls.
TEST_F(Redirects, DownloadStaysOnHttps) {
  fake.answers = {{redirect(301, "http://mirror.example/setup.exe"), {}}};
  auto r = httpSend({300s, true}, {"GET", "https://cdn.example/setup.exe"});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.err.text(),
            "redirecionamento recusado para endereço não https: http://mirror.example/setup.exe");
  EXPECT_EQ(fake.seen().size(), 1u);

  auto plain = httpSend({300s, true}, {"GET", "http://cdn.example/setup.exe"});
  EXPECT_EQ(plain.err.text(), "endereço não é https: http://cdn.example/setup.exe");
  EXPECT_EQ(fake.seen().size(), 1u);  // nothing sent
}

// This holds even without the https-only flag. A 307 from https to http is refused for GET and for
// POST alike, and each pass sends only its first request.
TEST_F(Redirects, NeverFromHttpsToHttpForAnyRequest) {
  for (std::string method : {"GET", "POST"}) {
    fake.answers = {{redirect(307, "http://api.example/devices"), {}}};
    HttpRequest request{method, "https://api.example/devices", "Bearer t", "text/plain", "corpo"};
    auto r = httpSend({15s}, request);
    ASSERT_FALSE(r.ok()) << method;
    EXPECT_EQ(r.err.text(),
              "redirecionamento recusado para endereço não https: http://api.example/devices");
  }
  EXPECT_EQ(fake.seen().size(), 2u);  // the two first requests, nothing in clear
}

TEST_F(Redirects, TheTokenAndTheBodyGoOnlyToTheSameOrigin) {
  struct Case {
    std::string method, from;
    int status;
    std::string to;
    bool followed, tokenSent, bodySent;
  } cases[] = {
      {"GET", "https://api.example/a", 302, "https://API.example:443/b", true, true, false},
      {"GET", "https://api.example/a", 302, "https://api.example:8443/b", true, false, false},
      {"GET", "http://api.example/a", 302, "https://api.example/b", true, false, false},
      {"GET", "https://api.example/a", 307, "https://other.example/b", true, false, false},
      {"POST", "https://api.example/a", 307, "/b", true, true, true},
      {"POST", "https://api.example/a", 308, "https://api.example/b", true, true, true},
      {"POST", "https://api.example/a", 307, "https://api.example:8443/b", false, false, false},
      {"POST", "https://api.example/a", 308, "https://other.example/b", false, false, false},
      {"POST", "http://127.0.0.1:8080/a", 307, "http://localhost:8080/b", false, false, false},
      {"POST", "https://api.example/a", 302, "https://other.example/b", true, false, false},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh fake and a fresh seam, so seen() holds only that case's exchanges.
    FakeHttpTransport transport;
    ScopedSeam<HttpTransport> scoped{replaceHttpTransport, transport};
    transport.answers = {{redirect(c.status, c.to), {}}, {ok(), {}}};
    const bool post = c.method == "POST";
    HttpRequest request{c.method, c.from, "Bearer t",
                        post ? "application/x-www-form-urlencoded" : "",
                        post ? "password=segredo" : ""};
    auto r = httpSend({15s}, request);
    const std::string what = c.method + " " + c.from + " -> " + c.to;
    auto seen = transport.seen();
    if (!c.followed) {
      ASSERT_FALSE(r.ok()) << what;
      EXPECT_EQ(r.err.text().rfind("redirecionamento recusado para outra origem: ", 0), 0u)
          << what << ": " << r.err.text();
      EXPECT_EQ(seen.size(), 1u) << what;
      continue;
    }
    ASSERT_TRUE(r.ok()) << what << ": " << r.err.text();
    ASSERT_EQ(seen.size(), 2u) << what;
    bool token = false;
    // The token is detected by header name. The second request's method shows whether the form was
    // replayed (POST) or dropped (GET).
    for (const auto& [name, value] : seen[1].exchange.headers) token |= name == "Authorization";
    EXPECT_EQ(token, c.tokenSent) << what;
    EXPECT_EQ(seen[1].exchange.body, c.bodySent ? "password=segredo" : "") << what;
    EXPECT_EQ(seen[1].exchange.method, c.bodySent ? "POST" : "GET") << what;
  }
}

// Twenty redirects are scripted, but only 11 exchanges are recorded: the first request plus 10
// followed redirects. After that httpSend stops with an error and leaves the remaining answers
// unused.
TEST_F(Redirects, EndlessRedirectsEnd) {
  for (int i = 0; i < 20; ++i) fake.answers.push_back({redirect(302, "/loop"), {}});
  auto r = httpSend({}, {"GET", "http://h/loop"});
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(fake.seen().size(), 11u);
}

// A 3xx without a Location has nowhere to go, so it comes back as an ordinary answer with its
// status.
TEST_F(Redirects, ARedirectWithoutLocationIsAnAnswer) {
  fake.answers = {{redirect(302, ""), {}}};
  auto r = httpSend({}, {"GET", "http://h/x"});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value.status, 302);
}

// A 15 s client limit reaches the transport as the time remaining, just under 15 s because some
// time has already passed. A default client sends no limit, so timeLeft is empty.
TEST_F(Redirects, TheClientsLimitReachesTheTransportAsADeadline) {
  fake.answers = {{ok(), {}}, {ok(), {}}};
  httpSend({15s}, {"GET", "http://h/x"});
  httpSend({}, {"GET", "http://h/x"});
  auto seen = fake.seen();
  ASSERT_EQ(seen.size(), 2u);
  ASSERT_TRUE(seen[0].timeLeft);
  EXPECT_GT(*seen[0].timeLeft, 14s);
  EXPECT_LE(*seen[0].timeLeft, 15s);
  EXPECT_FALSE(seen[1].timeLeft);
}

}  // namespace
}  // namespace orvane
