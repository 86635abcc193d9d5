/*
 * Sends a request through a loop: each round picks a proxy from the environment, rebuilds the
 * headers and hands one exchange to the current transport. The round then either returns the
 * answer or resolves, parses and checks a redirect for the next round. The deadline is fixed once
 * before the loop and checked at the top of every round, so redirects share one time budget.
 * Address parsing, NO_PROXY matching, form escaping and the error texts every transport reports
 * are kept here.
 */
#include "platform/http.h"

#include <algorithm>
#include <cstdint>

#include "base/format.h"
#include "base/text.h"
#include "platform/files.h"
#include "platform/seam.h"

namespace orvane {
namespace {

// httpTransport and replaceHttpTransport both go through this slot, which is built from
// platformHttpTransport.
SeamSlot<HttpTransport> slot(platformHttpTransport);

constexpr int kMaxRedirects = 10;

// One shared cause, so isHttpTimeout can recognise any error that httpTimeoutError wrapped around
// it with %w.
const Error& timeoutCause() {
  static const Error cause = Error::make("tempo esgotado");
  return cause;
}

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Five digits at most keeps the int from overflowing before the range check. "00080" gives 80,
// while "0" and "65536" fail. It also parses CIDR prefix lengths, where the refused 0 is handled
// by the caller.
std::optional<int> parsePort(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

std::optional<std::uint32_t> parseIPv4(std::string_view text) {
  std::uint32_t value = 0;
  int parts = 0;
  while (parts < 4) {
    std::size_t n = 0;
    int octet = 0;
    // The three-digit cap means "1234.0.0.1" reads 123 and then fails because '4' is not a dot.
    while (n < text.size() && n < 3 && text[n] >= '0' && text[n] <= '9') {
      octet = octet * 10 + (text[n] - '0');
      ++n;
    }
    if (n == 0 || octet > 255) return std::nullopt;
    value = (value << 8) | static_cast<std::uint32_t>(octet);
    text.remove_prefix(n);
    ++parts;
    if (parts < 4) {
      if (text.empty() || text.front() != '.') return std::nullopt;
      text.remove_prefix(1);
    }
  }
  if (!text.empty()) return std::nullopt;
  return value;
}

}  // namespace

bool isLoopback(const ParsedURL& url) {
  if (url.host == "localhost") return true;
  // The top byte is the first octet, so any 127.x.y.z counts as loopback.
  if (auto v4 = parseIPv4(url.host)) return (*v4 >> 24) == 127;
  return url.ipv6Literal && (url.host == "::1" || url.host == "0:0:0:0:0:0:0:1");
}

namespace {

// One NO_PROXY entry against the request's host and port.
bool noProxyMatches(std::string_view entry, const ParsedURL& url) {
  // A lone "*" bypasses the proxy for every host.
  if (entry == "*") return true;
  if (std::size_t slash = entry.find('/'); slash != std::string_view::npos) {
    auto network = parseIPv4(entry.substr(0, slash));
    auto bits = parsePort(entry.substr(slash + 1));
    auto host = parseIPv4(url.host);
    // parsePort refuses 0, so "/0" is set here by hand; it gives mask 0 and matches every IPv4
    // host.
    if (entry.substr(slash + 1) == "0") bits = 0;
    if (!network || !bits || !host || *bits > 32) return false;
    // A prefix of 0 is special-cased because shifting a 32-bit value by 32 is undefined.
    std::uint32_t mask = *bits == 0 ? 0 : ~std::uint32_t{0} << (32 - *bits);
    return (*network & mask) == (*host & mask);
  }
  std::string name(entry);
  std::string port;
  if (!name.empty() && name.front() == '[') {  // [v6]:port or [v6]
    std::size_t close = name.find(']');
    if (close == std::string::npos) return false;
    if (close + 1 < name.size() && name[close + 1] == ':') port = name.substr(close + 2);
    name = name.substr(1, close - 1);
  } else if (std::count(name.begin(), name.end(), ':') == 1) {
    port = name.substr(name.find(':') + 1);
    name = name.substr(0, name.find(':'));
  }
  // A port in the entry must equal the request's port, whether written or the scheme's default.
  if (!port.empty() && port != std::to_string(url.port)) return false;
  if (name.empty()) return false;
  // IP addresses, v4 or v6, match only the identical host text.
  if (parseIPv4(name) || name.find(':') != std::string::npos) return name == url.host;
  // "example.com" covers the name and its subdomains; ".example.com" and "*.example.com"
  // only the subdomains.
  bool alsoExact = true;
  // "*.example.com" becomes ".example.com". A plain "example.com" also becomes ".example.com",
  // with alsoExact kept true.
  if (name.rfind("*.", 0) == 0) name.erase(0, 1);
  if (name.front() == '.') {
    alsoExact = false;
  } else {
    name.insert(0, ".");
  }
  const std::string& host = url.host;
  // Host "api.example.com" ends with ".example.com" and matches. "badexample.com" does not,
  // because of the leading dot.
  if (host.size() >= name.size() && host.compare(host.size() - name.size(), name.size(), name) == 0)
    return true;
  return alsoExact && host == name.substr(1);
}

bool hasScheme(std::string_view text) { return text.find("://") != std::string_view::npos; }

}  // namespace

HttpTransport& httpTransport() { return slot.get(); }
void replaceHttpTransport(HttpTransport* replacement) { slot.replace(replacement); }

// Works byte by byte, so "a b/é" becomes "a+b%2F%C3%A9".
std::string queryEscape(std::string_view text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (isUnreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string formEncode(std::vector<std::pair<std::string, std::string>> fields) {
  // The stable sort keeps fields that share a name in their given order. The vector is taken by
  // value, so the caller's copy keeps its order.
  std::stable_sort(fields.begin(), fields.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    out += queryEscape(name) + "=" + queryEscape(value);
  }
  return out;
}

// The default port is left out, so "https" on 443 gives the host alone and [::1] on 8080 gives
// "[::1]:8080".
std::string ParsedURL::authority() const {
  std::string h = ipv6Literal ? "[" + host + "]" : host;
  const int defaultPort = scheme == "https" ? 443 : 80;
  return port == defaultPort ? h : h + ":" + std::to_string(port);
}

// Accepts absolute http and https addresses, such as
//   https://api.example.com.br/vpn/wg-config?machine=ab12&device_id=r1
//   http://user@[::1]:8080
Result<ParsedURL> parseURL(std::string_view url) {
  auto invalid = [&] { return Result<ParsedURL>{{}, errorf("endereço inválido: %s", url)}; };
  for (unsigned char c : url) {
    if (c <= ' ' || c == 0x7f) return invalid();  // no blanks or control bytes in a request line
  }
  std::size_t sep = url.find("://");
  if (sep == std::string_view::npos) return invalid();
  ParsedURL out;
  out.scheme = toLowerAscii(url.substr(0, sep));
  if (out.scheme != "http" && out.scheme != "https") return invalid();
  std::string_view rest = url.substr(sep + 3);
  std::size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  std::string_view tail = end == std::string_view::npos ? "" : rest.substr(end);
  // The fragment is dropped and never sent.
  tail = tail.substr(0, tail.find('#'));
  // The last '@' ends the user info, so the user info may itself contain '@'.
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    out.userInfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
  }
  std::string_view portText;
  if (!authority.empty() && authority.front() == '[') {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return invalid();
    out.host = authority.substr(1, close - 1);
    out.ipv6Literal = true;
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return invalid();
      portText = after.substr(1);
      if (portText.empty()) return invalid();
    }
  } else {
    // When there is no colon, colon is npos and the whole authority becomes the host.
    std::size_t colon = authority.rfind(':');
    out.host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
      portText = authority.substr(colon + 1);
      if (portText.empty()) return invalid();
    }
  }
  // An unbracketed host keeping ':' (such as "::1") or any of '[', ']', '@' is refused.
  if (out.host.empty() || (!out.ipv6Literal && out.host.find_first_of("[]@:") != std::string::npos))
    return invalid();
  out.host = toLowerAscii(out.host);
  out.port = out.scheme == "https" ? 443 : 80;
  if (!portText.empty()) {
    auto port = parsePort(portText);
    if (!port) return invalid();
    out.port = *port;
  }
  out.pathAndQuery =
      tail.empty() || tail.front() == '?' ? "/" + std::string(tail) : std::string(tail);
  return {out, {}};
}

// Forms handled: absolute ("://" before any '/', '?' or '#'), "//host/p" taking the base scheme,
// "/p" on the base origin, and "?q" replacing the query. Anything else is relative to the base
// directory: base "/a/b?x" with "c" gives "/a/c".
std::string resolveReference(const ParsedURL& base, std::string_view location) {
  std::size_t schemeEnd = location.find("://");
  if (schemeEnd != std::string_view::npos && schemeEnd < location.find_first_of("/?#")) {
    return std::string(location);
  }
  if (location.rfind("//", 0) == 0) return base.scheme + ":" + std::string(location);
  std::string origin = base.scheme + "://" + base.authority();
  if (!location.empty() && location.front() == '/') return origin + std::string(location);
  std::string path = base.pathAndQuery.substr(0, base.pathAndQuery.find('?'));
  if (!location.empty() && location.front() == '?') return origin + path + std::string(location);
  return origin + path.substr(0, path.rfind('/') + 1) + std::string(location);
}

ProxyEnvironment proxyEnvironment() {
  // The upper-case variable wins unless it is unset or empty; then the lower-case one is read.
  auto either = [](const char* upper, const char* lower) {
    auto value = environmentVariable(upper);
    if (!value || value->empty()) value = environmentVariable(lower);
    return value.value_or("");
  };
  ProxyEnvironment env;
  env.httpsProxy = either("HTTPS_PROXY", "https_proxy");
  env.httpProxy = either("HTTP_PROXY", "http_proxy");
  env.noProxy = either("NO_PROXY", "no_proxy");
  env.cgi = environmentVariable("REQUEST_METHOD").has_value();
  return env;
}

std::optional<ParsedURL> proxyFor(const ParsedURL& url, const ProxyEnvironment& env) {
  // Do not take HTTP_PROXY inside a CGI program: there it can be set by a request header.
  std::string proxy = url.scheme == "https" ? env.httpsProxy : (env.cgi ? "" : env.httpProxy);
  // Loopback addresses always connect directly, whatever NO_PROXY says.
  if (proxy.empty() || isLoopback(url)) return std::nullopt;
  std::string_view list = env.noProxy;
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    // Entries are trimmed and lower-cased to compare with the already lower-cased host. Empty
    // entries from ",," are skipped.
    std::string entry = toLowerAscii(trim(list.substr(0, comma)));
    list = comma == std::string_view::npos ? "" : list.substr(comma + 1);
    if (!entry.empty() && noProxyMatches(entry, url)) return std::nullopt;
  }
  if (!hasScheme(proxy)) proxy = "http://" + proxy;
  auto parsed = parseURL(proxy);
  // A proxy that can't be read is left out rather than guessed at.
  if (!parsed.ok()) return std::nullopt;
  return parsed.value;
}

Error httpTimeoutError(const HttpExchange& exchange) {
  return errorf("%s %s: %w", exchange.method, exchange.urlText, timeoutCause());
}

Error httpTransportError(const HttpExchange& exchange, std::string_view reason) {
  return errorf("%s %s: %s", exchange.method, exchange.urlText, reason);
}

// Matches the shared cause through any wrapping done with %w.
bool isHttpTimeout(const Error& err) { return err.is(timeoutCause()); }

bool isFollowedRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Result<HttpResponse> httpSend(const HttpClient& client, const HttpRequest& request,
                              const HttpRead& read) {
  auto url = parseURL(request.url);
  if (!url.ok()) return {{}, url.err};
  if (client.httpsOnly && url.value.scheme != "https") {
    return {{}, errorf("endereço não é https: %s", request.url)};
  }
  HttpExchange ex;
  ex.method = request.method;
  ex.url = url.value;
  ex.urlText = request.url;
  ex.body = request.body;
  ex.maxBytes = read.maxBytes;
  ex.sink = read.sink;
  ex.wantBody = read.wantBody;
  // Zero or a negative timeout leaves no deadline.
  if (client.timeout.count() > 0) ex.deadline = std::chrono::steady_clock::now() + client.timeout;
  std::string authorization = request.authorization;
  std::string contentType = request.contentType;
  // The environment is read once per call, but the proxy is chosen anew each round because a
  // redirect may change the host.
  const ProxyEnvironment env = proxyEnvironment();
  for (int redirects = 0;; ++redirects) {
    if (ex.deadline && std::chrono::steady_clock::now() >= *ex.deadline) {
      return {{}, httpTimeoutError(ex)};
    }
    ex.proxy = proxyFor(ex.url, env);
    // Headers are rebuilt each round because the authorization and content type may be cleared
    // below.
    ex.headers.clear();
    if (!authorization.empty()) ex.headers.emplace_back("Authorization", authorization);
    if (!contentType.empty()) ex.headers.emplace_back("Content-Type", contentType);
    auto answer = httpTransport().exchange(ex);
    if (!answer.ok()) return {{}, answer.err};
    // A redirect status with no Location is returned as an ordinary answer.
    if (!isFollowedRedirect(answer.value.status) || answer.value.location.empty()) {
      // An unwanted body yields the status alone, with an empty body that is not marked truncated.
      if (read.wantBody && !read.wantBody(answer.value.status)) {
        return {{answer.value.status, "", false}, {}};
      }
      if (answer.value.bodyError && !read.answerDespiteBrokenBody) {
        return {{}, answer.value.bodyError};
      }
      return {{answer.value.status, std::move(answer.value.body), answer.value.truncated,
               answer.value.bodyError},
              {}};
    }
    // Counting from zero, the eleventh redirect answer is refused, so at most eleven exchanges
    // take place.
    if (redirects == kMaxRedirects) return {{}, httpTransportError(ex, "redirecionamentos demais")};
    std::string next = resolveReference(ex.url, answer.value.location);
    auto nextURL = parseURL(next);
    if (!nextURL.ok()) return {{}, nextURL.err};
    // Do not follow https to plain http, for any request: the sign-in form, the token, the
    // tunnel's configuration or the installer would travel unprotected.
    if (ex.url.scheme == "https" && nextURL.value.scheme != "https") {
      return {{}, errorf("redirecionamento recusado para endereço não https: %s", next)};
    }
    const int status = answer.value.status;
    // A 303 always, and a 301 or 302 after a POST, continue as a GET without body or content type.
    // A 307 or 308 keeps the method and body.
    if (status == 303 || ((status == 301 || status == 302) && ex.method == "POST")) {
      ex.method = "GET";
      ex.body.clear();
      contentType.clear();
    }
    const bool sameOrigin = nextURL.value.scheme == ex.url.scheme &&
                            nextURL.value.host == ex.url.host && nextURL.value.port == ex.url.port;
    // Do not send a body (the sign-in form with the password) to another origin than the one
    // it was meant for, and do not send the token there either.
    if (!sameOrigin && !ex.body.empty()) {
      return {{}, errorf("redirecionamento recusado para outra origem: %s", next)};
    }
    // Once cleared, the authorization stays cleared for later hops, even ones that return to the
    // first origin.
    if (!sameOrigin) authorization.clear();
    ex.url = nextURL.value;
    ex.urlText = next;
  }
}

}  // namespace orvane
