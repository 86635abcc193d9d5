#pragma once
// HTTP client. The transport (WinHTTP on Windows, libcurl elsewhere) does one exchange with
// one server; everything both must agree on lives above it, written once: address parsing,
// the proxy rules of the environment, redirects, the overall time limit, the read cap.
#include <chrono>
#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace orvane {

// A client's rules for every request it sends.
struct HttpClient {
  // The whole exchange, from sending to the last byte of the body, redirects included.
  // Zero means no overall limit (the transport's usual connection limits still apply).
  std::chrono::milliseconds timeout{0};
  // The request and every redirect must be https (the installer download).
  bool httpsOnly = false;
};

struct HttpRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  std::string authorization;  // value of the "Authorization" header; empty sends none
  std::string contentType;    // sent with a body
  std::string body;
};

// Receives the body in pieces instead of keeping it (the installer download). An error stops
// the transfer and is returned as the request's error.
using HttpBodySink = std::function<Error(std::string_view piece)>;

struct HttpRead {
  // At most this many bytes of the body are read; the rest is never received and the
  // connection is dropped, so a huge answer costs no more memory than the cap.
  std::size_t maxBytes = std::numeric_limits<std::size_t>::max();
  HttpBodySink sink;
  // Whether the body of an answer with this status is wanted; empty wants every body. An
  // unwanted body is never read: the answer is its status alone, returned as soon as the
  // head has arrived, and the connection is dropped. So a body that stalls can't turn a
  // refusal (401, a wrong password) into a time-out.
  std::function<bool(int status)> wantBody;
  // When the body fails after the head has arrived (time-out, reset): false makes that the
  // request's error; true returns the answer, its status, the part read and `bodyError`, for
  // callers whose rules tell a broken answer from no answer.
  bool answerDespiteBrokenBody = false;
};

struct HttpResponse {
  int status = 0;
  std::string body;        // empty when a sink took it
  bool truncated = false;  // the body went on beyond maxBytes
  Error bodyError;         // the body broke off (only with answerDespiteBrokenBody)
};

// Sends `request` with `client`'s rules and reads the answer's body; the response is closed
// before this returns, on every path. A transport failure (name resolution, connection, TLS,
// time-out) is an error; any status is an answer.
Result<HttpResponse> httpSend(const HttpClient& client, const HttpRequest& request,
                              const HttpRead& read = {});

// "application/x-www-form-urlencoded" body: fields sorted by name, values query-escaped.
std::string formEncode(std::vector<std::pair<std::string, std::string>> fields);
// Query escaping: unreserved characters as they are, " " as "+", everything else %XX.
std::string queryEscape(std::string_view text);

// ---- parts shared by the transports and their tests ----

struct ParsedURL {
  std::string scheme;  // "http" or "https", lower case
  std::string userInfo;
  std::string host;          // without brackets for IPv6 literals, lower case
  int port = 0;              // explicit or the scheme's default
  std::string pathAndQuery;  // at least "/"
  bool ipv6Literal = false;
  std::string authority() const;  // host[:port] as written in a request ("[::1]:8080")
};
Result<ParsedURL> parseURL(std::string_view url);
// Whether the address names this computer: "localhost", 127.0.0.0/8 or ::1.
bool isLoopback(const ParsedURL& url);
// Resolves a Location header against the address that answered with it.
std::string resolveReference(const ParsedURL& base, std::string_view location);

// The proxy variables as read from the environment.
struct ProxyEnvironment {
  std::string httpsProxy, httpProxy, noProxy;
  bool cgi = false;  // REQUEST_METHOD set: HTTP_PROXY may come from a client's header
};
ProxyEnvironment proxyEnvironment();
// The proxy URL for a request to `url`, or nullopt for a direct connection: HTTPS_PROXY for
// https, HTTP_PROXY for http, none for loopback addresses or those NO_PROXY names (host
// names and their subdomains, ".suffix", "*", IP addresses and CIDR ranges, optional ports).
std::optional<ParsedURL> proxyFor(const ParsedURL& url, const ProxyEnvironment& env);

// One exchange with one server, without following redirects.
struct HttpExchange {
  std::string method;
  ParsedURL url;
  std::string urlText;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::optional<ParsedURL> proxy;
  // Absent: no overall limit.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  std::size_t maxBytes = 0;
  HttpBodySink sink;
  std::function<bool(int status)> wantBody;  // empty: every body
};
struct HttpAnswer {
  int status = 0;
  std::string location;  // the Location header of a redirect (its body is not read)
  std::string body;
  bool truncated = false;
  Error bodyError;  // the head arrived, then reading the body failed; `body` holds what came
};

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // The connection is reused or dropped, never left half-read, when this returns.
  virtual Result<HttpAnswer> exchange(const HttpExchange& exchange) = 0;
};

HttpTransport& httpTransport();
void replaceHttpTransport(HttpTransport* replacement);  // tests; nullptr restores
HttpTransport& platformHttpTransport();                 // defined per platform

// The error texts every transport uses, so callers and tests see the same words.
Error httpTimeoutError(const HttpExchange& exchange);
Error httpTransportError(const HttpExchange& exchange, std::string_view reason);
bool isHttpTimeout(const Error& err);
// 301, 302, 303, 307 and 308 with a Location are followed; their bodies are not read.
bool isFollowedRedirect(int status);

}  // namespace orvane
