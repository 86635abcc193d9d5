#include "backend/session.h"

#include <memory>
#include <mutex>

#include "backend/json_decode.h"
#include "backend/login_prompt.h"
#include "base/text.h"

namespace orvane {
namespace {

constexpr const char* kLoginTitle = "Orvane Connect — Login";
constexpr std::size_t kLoginReadCap = 1 << 20;  // far beyond any token

bool isSpace(char32_t c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// The sign-in answer; only access_token is read:
//   {"access_token":"eyJhbGciOi...","token_type":"bearer"}
std::string decodeToken(std::string_view body) {
  auto json = parseJsonValue(body, false);
  std::string token;
  if (!json || !readObject(*json, [&](std::string_view name, const Json& value) {
        return !equalsIgnoringCase(name, "access_token") || readString(value, token);
      })) {
    return "";
  }
  return token;
}

}  // namespace

HttpClient apiClient() { return apiClientT(std::chrono::seconds(15)); }
HttpClient apiClientT(std::chrono::milliseconds timeout) { return HttpClient{timeout, false}; }
HttpClient loginClient() { return HttpClient{kLoginTimeout, false}; }

std::string trimSpace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!isSpace(decodeUtf8(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t pos = start;
    char32_t c = decodeUtf8(text, pos);
    if (pos != end || !isSpace(c)) break;
    end = start;
  }
  return std::string(text.substr(begin, end - begin));
}

std::string tryLogin(Config& c, const std::string& email, const std::string& password) {
  const std::string user = trimSpace(email);
  if (user.empty() || password.empty()) return kLoginMissingFields;
  HttpRequest request;
  request.method = "POST";
  request.url = c.APIURL + "/auth/login";
  request.contentType = "application/x-www-form-urlencoded";
  // The password goes exactly as typed, blanks included.
  request.body = formEncode({{"username", user}, {"password", password}});
  // Any status but 200 means wrong credentials, whatever its body: that body is never read.
  // An answer whose body breaks off is an answer: it reads as an invalid one below.
  auto response =
      httpSend(loginClient(), request,
               {kLoginReadCap, nullptr, [](int status) { return status == 200; }, true});
  // Do not log anything here: the error could carry the address, and nothing of a sign-in
  // is ever written anywhere.
  if (!response.ok()) return kLoginNoConnection;
  if (response.value.status != 200) return kLoginWrongCredentials;
  std::string token = response.value.bodyError ? "" : decodeToken(response.value.body);
  if (token.empty()) return kLoginInvalidAnswer;
  c.BackendToken = token;
  saveConfig(c);
  return "";
}

bool doLogin(Config& c) {
  LoginPrompt& prompt = loginPrompt();
  // The page runs each attempt on a worker task that may end after the window (and this
  // call) has: attempts sign in on a record of their own, never on the caller's.
  struct Attempts {
    std::mutex mu;
    Config c;
  };
  auto attempts = std::make_shared<Attempts>();
  attempts->c = c;
  auto page = prompt.loginPage([attempts](const std::string& email, const std::string& password) {
    std::lock_guard lock(attempts->mu);
    return tryLogin(attempts->c, email, password);
  });
  if (page.ok()) {
    if (page.value) {
      std::lock_guard lock(attempts->mu);
      c = attempts->c;
    }
    return page.value;
  }
  // No pages: the native dialogs, one attempt.
  auto email = prompt.askEntry(kLoginTitle, "E-mail da sua conta Orvane:");
  if (!email || trimSpace(*email).empty()) return false;
  auto password = prompt.askPassword(kLoginTitle);
  if (!password || password->empty()) return false;
  std::string result = tryLogin(c, *email, *password);
  if (result.empty()) return true;
  prompt.showError("Orvane Connect", result);
  return false;
}

bool ensureToken(Config& c) {
  if (!c.BackendToken.empty()) return true;
  return doLogin(c);
}

}  // namespace orvane
