// The HTTP transport of the product: WinHTTP, with the system's TLS and trusted roots, one
// session whose connections are reused, and HTTP/2 where the server offers it.
#include <windows.h>
// windows.h first: winhttp.h relies on its types.
#include <winhttp.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "base/format.h"
#include "platform/http.h"
#include "platform/win/handle.h"

namespace orvane {
namespace {

class InternetHandle {
 public:
  explicit InternetHandle(HINTERNET h = nullptr) : h_(h) {}
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  ~InternetHandle() {
    if (h_ != nullptr) WinHttpCloseHandle(h_);
  }
  HINTERNET get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HINTERNET h_;
};

std::string describe(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return "nome do servidor não encontrado";
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return "não foi possível conectar";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return "conexão interrompida";
    case ERROR_WINHTTP_SECURE_FAILURE:
      return "falha na conexão segura";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return "resposta inválida";
    default:
      return format("erro WinHTTP %d", static_cast<int>(code));
  }
}

// Milliseconds left before the deadline; nullopt without one, 0 when it has passed.
std::optional<int> msLeft(const HttpExchange& ex) {
  if (!ex.deadline) return std::nullopt;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      *ex.deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
}

std::wstring queryText(HINTERNET request, DWORD what) {
  DWORD bytes = 0;
  WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &bytes,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0) return L"";
  std::wstring text(bytes / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &bytes,
                           WINHTTP_NO_HEADER_INDEX)) {
    return L"";
  }
  text.resize(bytes / sizeof(wchar_t));
  return text;
}

// One exchange on a worker thread, and what its caller waits for. The worker may outlive the
// wait: it has its own copy of the exchange, and once the caller has gone it hands nothing
// more to the caller's sink.
struct PendingExchange {
  std::mutex mu;
  std::condition_variable changed;
  HttpExchange exchange;
  std::optional<int> status;  // the head's, once it has arrived
  std::string body;           // what has arrived, when the caller gave no sink
  bool done = false;
  bool abandoned = false;
  Result<HttpAnswer> result;
};

class WinHttpTransport final : public HttpTransport {
 public:
  // WinHTTP's limits apply to each phase on its own (name lookup, connection and TLS
  // handshake, sending, the wait for the head, each read), so a request could take several
  // times its limit. The exchange runs on a worker instead, and the caller waits for it only
  // until the deadline, as libcurl's one limit for the whole exchange does.
  Result<HttpAnswer> exchange(const HttpExchange& ex) override {
    if (!ex.deadline) return exchangeNow(ex);
    auto pending = std::make_shared<PendingExchange>();
    pending->exchange = withHandOver(ex, *pending);
    try {
      std::thread([this, pending] {
        Result<HttpAnswer> result = exchangeNow(pending->exchange);
        std::lock_guard lock(pending->mu);
        pending->result = std::move(result);
        pending->done = true;
        pending->changed.notify_all();
      }).detach();
    } catch (const std::system_error&) {
      return exchangeNow(ex);  // no thread to spare: the limits of each phase still hold
    }
    std::unique_lock lock(pending->mu);
    if (pending->changed.wait_until(lock, *ex.deadline, [&] { return pending->done; })) {
      Result<HttpAnswer> result = std::move(pending->result);
      if (result.ok() && !ex.sink) result.value.body = std::move(pending->body);
      return result;
    }
    pending->abandoned = true;
    if (!pending->status) return {{}, httpTimeoutError(ex)};
    // The head came, the rest of the body did not: an answer that broke off.
    HttpAnswer answer;
    answer.status = *pending->status;
    if (!ex.sink) answer.body = std::move(pending->body);
    answer.bodyError = httpTimeoutError(ex);
    return {std::move(answer), {}};
  }

 private:
  // The worker's copy of `ex`: it notes the head's status, and hands each piece of the body
  // to the caller's sink, or keeps it, only while the caller still waits.
  static HttpExchange withHandOver(const HttpExchange& ex, PendingExchange& pending) {
    HttpExchange copy = ex;
    copy.wantBody = [&pending, wanted = ex.wantBody](int status) {
      std::lock_guard lock(pending.mu);
      pending.status = status;
      return !pending.abandoned && (!wanted || wanted(status));
    };
    copy.sink = [&pending, sink = ex.sink](std::string_view piece) -> Error {
      std::lock_guard lock(pending.mu);
      if (pending.abandoned) return httpTimeoutError(pending.exchange);
      if (sink) return sink(piece);
      pending.body.append(piece);
      return {};
    };
    return copy;
  }

  Result<HttpAnswer> exchangeNow(const HttpExchange& ex) {
    // "host:port": the form every WinHTTP reads (Wine's reads no scheme).
    HINTERNET session = sessionFor(
        ex.proxy ? wide((ex.proxy->ipv6Literal ? "[" + ex.proxy->host + "]" : ex.proxy->host) +
                        ":" + std::to_string(ex.proxy->port))
                 : std::wstring());
    if (session == nullptr) return failure(ex);
    auto left = msLeft(ex);
    if (left && *left == 0) return {{}, httpTimeoutError(ex)};
    InternetHandle connection(WinHttpConnect(session, wide(ex.url.host).c_str(),
                                             static_cast<INTERNET_PORT>(ex.url.port), 0));
    if (!connection) return failure(ex);
    const DWORD flags = (ex.url.scheme == "https" ? WINHTTP_FLAG_SECURE : 0) |
                        WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
    InternetHandle request(WinHttpOpenRequest(
        connection.get(), wide(ex.method).c_str(), wide(ex.url.pathAndQuery).c_str(), nullptr,
        WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
    if (!request) return failure(ex);
    // Redirects are followed above, by the same rules for every transport; no cookies.
    DWORD disabled = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof disabled);
    // Do not set SECURITY_FLAG_IGNORE_* here: the token and the tunnel configuration must
    // only ever reach a server that proves it is the backend.
    if (Error err = useProxy(request.get(), ex)) return {{}, err};
    if (left) {
      WinHttpSetTimeouts(request.get(), *left, *left, *left, *left);
      DWORD ms = static_cast<DWORD>(*left);  // the wait for the answer's head, on its own
      WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &ms, sizeof ms);
    }
    std::wstring headers;
    for (const auto& [name, value] : ex.headers) headers += wide(name + ": " + value + "\r\n");
    if (!headers.empty() &&
        !WinHttpAddRequestHeaders(request.get(), headers.c_str(), static_cast<DWORD>(-1),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
      return failure(ex);
    }
    const DWORD size = static_cast<DWORD>(ex.body.size());
    void* body = ex.body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(ex.body.data());
    if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, body, size, size, 0)) {
      return failure(ex);
    }
    // The wait for the head gets only what is left after the connection and the sending.
    if (auto rest = msLeft(ex)) {
      if (*rest == 0) return {{}, httpTimeoutError(ex)};
      DWORD ms = static_cast<DWORD>(*rest);
      WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &ms, sizeof ms);
      WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &ms, sizeof ms);
    }
    if (!WinHttpReceiveResponse(request.get(), nullptr)) return failure(ex);
    HttpAnswer answer;
    DWORD status = 0, statusSize = sizeof status;
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize,
                             WINHTTP_NO_HEADER_INDEX)) {
      return failure(ex);
    }
    answer.status = static_cast<int>(status);
    if (isFollowedRedirect(answer.status)) {
      answer.location = narrow(queryText(request.get(), WINHTTP_QUERY_LOCATION));
      if (!answer.location.empty()) return {std::move(answer), {}};
    }
    // The caller wants no body of this status: the request is closed with it unread.
    if (ex.wantBody && !ex.wantBody(answer.status)) return {std::move(answer), {}};
    if (Error err = readBody(request.get(), ex, answer)) return {{}, err};
    return {std::move(answer), {}};
    // Closing the request with the body unread drops its connection instead of reusing it.
  }

  static Result<HttpAnswer> failure(const HttpExchange& ex) {
    const DWORD code = GetLastError();
    if (code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT) return {{}, httpTimeoutError(ex)};
    // A TLS handshake cut short by the limit fails as a secure failure: it is a time-out.
    if (auto left = msLeft(ex); left && *left == 0) return {{}, httpTimeoutError(ex)};
    return {{}, httpTransportError(ex, describe(code))};
  }

  // One session per proxy ("" for none), each with its own pool of connections. Proxies are
  // chosen per request from the environment, never from the system's settings.
  HINTERNET sessionFor(const std::wstring& proxy) {
    std::lock_guard lock(mu_);
    if (auto found = sessions_.find(proxy); found != sessions_.end()) return found->second;
    HINTERNET session = proxy.empty()
                            ? WinHttpOpen(L"Orvane Connect", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                          WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)
                            : WinHttpOpen(L"Orvane Connect", WINHTTP_ACCESS_TYPE_NAMED_PROXY,
                                          proxy.c_str(), WINHTTP_NO_PROXY_BYPASS, 0);
    if (session == nullptr) return nullptr;
    DWORD protocols = WINHTTP_PROTOCOL_FLAG_HTTP2;  // older systems refuse it: HTTP/1.1 then
    WinHttpSetOption(session, WINHTTP_OPTION_ENABLE_HTTP_PROTOCOL, &protocols, sizeof protocols);
    sessions_.emplace(proxy, session);
    return session;
  }

  static Error useProxy(HINTERNET request, const HttpExchange& ex) {
    if (!ex.proxy) return {};
    if (!ex.proxy->userInfo.empty()) {
      const std::string& user = ex.proxy->userInfo;
      std::wstring name16 = wide(user.substr(0, user.find(':')));
      std::wstring secret16 =
          user.find(':') == std::string::npos ? L"" : wide(user.substr(user.find(':') + 1));
      WinHttpSetOption(request, WINHTTP_OPTION_PROXY_USERNAME, name16.data(),
                       static_cast<DWORD>(name16.size()));
      WinHttpSetOption(request, WINHTTP_OPTION_PROXY_PASSWORD, secret16.data(),
                       static_cast<DWORD>(secret16.size()));
    }
    return {};
  }

  // Reads at most maxBytes, one byte beyond to learn whether the body goes on; each read may
  // wait only for what is left of the overall time.
  static Error readBody(HINTERNET request, const HttpExchange& ex, HttpAnswer& answer) {
    std::vector<char> buffer(64 * 1024);
    std::size_t kept = 0;
    for (;;) {
      if (auto left = msLeft(ex)) {
        if (*left == 0) {
          answer.bodyError = httpTimeoutError(ex);
          return {};
        }
        DWORD ms = static_cast<DWORD>(*left);
        WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_TIMEOUT, &ms, sizeof ms);
      }
      // Ask what has arrived first: a read of a whole buffer may wait for all of it and
      // lose the part that came before the answer broke off.
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(request, &available)) {
        answer.bodyError = failure(ex).err;  // the head arrived: the answer broke off
        return {};
      }
      if (available == 0) return {};
      const std::size_t room = ex.maxBytes - kept;
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(
          {buffer.size(), room >= buffer.size() ? buffer.size() : room + 1, available}));
      DWORD got = 0;
      if (!WinHttpReadData(request, buffer.data(), want, &got)) {
        answer.bodyError = failure(ex).err;  // the head arrived: the answer broke off
        return {};
      }
      if (got == 0) return {};
      std::string_view piece(buffer.data(), std::min<std::size_t>(got, room));
      kept += piece.size();
      if (ex.sink) {
        if (!piece.empty()) {
          if (Error err = ex.sink(piece)) return err;
        }
      } else {
        answer.body.append(piece);
      }
      if (got > room) {
        answer.truncated = true;
        return {};
      }
    }
  }

  std::mutex mu_;
  std::map<std::wstring, HINTERNET> sessions_;
};

}  // namespace

HttpTransport& platformHttpTransport() {
  // Never destroyed: an exchange whose caller stopped waiting may still be ending on its
  // worker while the process exits.
  static WinHttpTransport& transport = *new WinHttpTransport;
  return transport;
}

}  // namespace orvane
