// The HTTP transport of the native build: libcurl, one easy handle per concurrent request,
// kept in a pool so that their connections are reused.
#include <curl/curl.h>

#include <mutex>
#include <vector>

#include "base/format.h"
#include "base/text.h"
#include "platform/posix/http_curl.h"

namespace orvane {
namespace {

struct Transfer {
  const HttpExchange* exchange = nullptr;
  CURL* handle = nullptr;
  std::string location;
  std::string body;
  std::size_t received = 0;
  bool truncated = false;
  bool skipped = false;        // a redirect's body, not wanted
  int status = 0;              // of the head being read
  bool tunnelPending = false;  // the proxy's answer to CONNECT comes before the server's
  bool headDone = false;       // the final head has arrived: a failure now breaks the body
  bool unwanted = false;       // stopped after the head: the caller wants no body of this status
  Error sinkError;
};

// "HTTP/1.1 401 Unauthorized" or "HTTP/2 401": the status code, 0 when unreadable.
int statusOf(std::string_view line) {
  std::size_t at = line.find(' ');
  int status = 0;
  for (std::size_t i = at + 1; at != std::string_view::npos && i < line.size() && i < at + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    status = status * 10 + (line[i] - '0');
  }
  return status;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {  // a new answer (after a CONNECT or a 1xx)
    t->location.clear();
    t->status = statusOf(line);
  }
  if ((line == "\r\n" || line == "\n") && t->status >= 200) {  // the end of a final head
    if (t->tunnelPending) {
      t->tunnelPending = false;
      return size * count;
    }
    t->headDone = true;
    if (t->exchange->wantBody && !t->exchange->wantBody(t->status)) {
      t->unwanted = true;
      return 0;  // stops the transfer before any of the body; the connection is dropped
    }
  }
  if (line.size() > 9 && equalsIgnoringCase(line.substr(0, 9), "location:")) {
    line.remove_prefix(9);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
      line.remove_suffix(1);
    t->location = line;
  }
  return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  long status = 0;
  curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &status);
  if (isFollowedRedirect(static_cast<int>(status)) && !t->location.empty()) {
    t->skipped = true;
    return 0;  // stops the transfer; the connection is dropped
  }
  std::string_view piece(data, size * count);
  const std::size_t room = t->exchange->maxBytes - t->received;
  if (piece.size() > room) {
    piece = piece.substr(0, room);
    t->truncated = true;
  }
  t->received += piece.size();
  if (t->exchange->sink) {
    if (!piece.empty()) t->sinkError = t->exchange->sink(piece);
    if (t->sinkError) return 0;
  } else {
    t->body.append(piece);
  }
  return t->truncated ? 0 : size * count;
}

class CurlTransport final : public HttpTransport {
 public:
  explicit CurlTransport(std::string caFile) : caFile_(std::move(caFile)) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  }
  ~CurlTransport() override {
    for (CURL* h : idle_) curl_easy_cleanup(h);
  }

  Result<HttpAnswer> exchange(const HttpExchange& ex) override {
    CURL* h = take();
    auto result = perform(h, ex);
    giveBack(h);
    return result;
  }

 private:
  CURL* take() {
    std::lock_guard lock(mu_);
    if (idle_.empty()) return curl_easy_init();
    CURL* h = idle_.back();
    idle_.pop_back();
    curl_easy_reset(h);  // keeps the handle's live connections
    return h;
  }
  void giveBack(CURL* h) {
    std::lock_guard lock(mu_);
    idle_.push_back(h);
  }

  Result<HttpAnswer> perform(CURL* h, const HttpExchange& ex) {
    if (h == nullptr) return {{}, httpTransportError(ex, "libcurl indisponível")};
    long timeoutMs = 0;
    if (ex.deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          *ex.deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return {{}, httpTimeoutError(ex)};
      timeoutMs = static_cast<long>(left.count());
    }
    Transfer t;
    t.exchange = &ex;
    t.handle = h;
    t.tunnelPending = ex.proxy && ex.url.scheme == "https";
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_URL, ex.urlText.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are followed above
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
    // Do not let libcurl read the proxy variables itself: the rules are decided above.
    std::string proxy;
    if (ex.proxy) {
      proxy = ex.proxy->scheme + "://" +
              (ex.proxy->userInfo.empty() ? "" : ex.proxy->userInfo + "@") + ex.proxy->authority();
    }
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
    // Do not turn off CURLOPT_SSL_VERIFYPEER or CURLOPT_SSL_VERIFYHOST: the token and the
    // tunnel configuration must only ever reach the real backend.
    if (!caFile_.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, caFile_.c_str());
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");  // no 100-continue round trip
    for (const auto& [name, value] : ex.headers) {
      headers = curl_slist_append(headers, (name + ": " + value).c_str());
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    if (ex.method == "POST") {
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ex.body.size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, ex.body.data());
    } else if (ex.method != "GET") {
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, ex.method.c_str());
    }
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    CURLcode code = curl_easy_perform(h);
    curl_slist_free_all(headers);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    if (t.sinkError) return {{}, t.sinkError};
    const bool stoppedByUs = code == CURLE_WRITE_ERROR && (t.truncated || t.skipped || t.unwanted);
    Error failure;
    if (code == CURLE_OPERATION_TIMEDOUT) {
      failure = httpTimeoutError(ex);
    } else if (code != CURLE_OK && !stoppedByUs) {
      failure = httpTransportError(ex, errorText[0] != '\0' ? errorText : curl_easy_strerror(code));
    }
    if (failure && !t.headDone) return {{}, failure};
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    HttpAnswer answer;
    answer.status = t.unwanted ? t.status : static_cast<int>(status);
    if (isFollowedRedirect(answer.status)) answer.location = t.location;
    answer.body = std::move(t.body);
    answer.truncated = t.truncated;
    answer.bodyError = failure;
    return {std::move(answer), {}};
  }

  std::string caFile_;
  std::mutex mu_;
  std::vector<CURL*> idle_;
};

}  // namespace

std::unique_ptr<HttpTransport> makeCurlTransport(std::string caFile) {
  return std::make_unique<CurlTransport>(std::move(caFile));
}

HttpTransport& platformHttpTransport() {
  static CurlTransport transport{""};
  return transport;
}

}  // namespace orvane
