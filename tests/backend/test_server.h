#pragma once
// The development backend that the ctest fixture started for this run, and the HTTP
// transport under test (libcurl natively, WinHTTP under Wine).
#include <chrono>
#include <string>

#include "platform/http.h"

namespace orvane {

struct TestServer {
  int httpPort = 0;
  int httpsPort = 0;
  int untrustedPort = 0;  // https with a self-signed certificate
  int httpAltPort = 0;    // the same server once more, on other ports
  int httpsAltPort = 0;
  int slowHandshakePort = 0;  // https whose TLS handshake waits slowHandshake first
  std::chrono::milliseconds slowHandshake{0};
  std::string caFile;         // the test certificate authority (PEM)
  std::string http() const;   // "http://127.0.0.1:<port>"
  std::string https() const;  // "https://127.0.0.1:<port>"
};

// Read from the file named by ORVANE_TEST_SERVER; a test fails at once without it.
const TestServer& testServer();

// The platform's transport, trusting the test certificate authority.
HttpTransport& transportUnderTest();
// Sets (or, with nullopt, removes) an environment variable of this process.
void setTestEnvironment(const std::string& name, const std::optional<std::string>& value);

// "GET /x HTTP/1.1\r\nHost: ...\r\n\r\nbody" from /_dev/echo, taken apart.
struct EchoedRequest {
  std::string requestLine;
  std::string connectLine;  // "CONNECT host:port" when it came through a proxy tunnel
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  std::optional<std::string> header(const std::string& lowerName) const;
};
EchoedRequest parseEcho(const std::string& text);

}  // namespace orvane
