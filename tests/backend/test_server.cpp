#include "tests/backend/test_server.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "platform/files.h"

namespace orvane {

std::string TestServer::http() const { return "http://127.0.0.1:" + std::to_string(httpPort); }
std::string TestServer::https() const { return "https://127.0.0.1:" + std::to_string(httpsPort); }

const TestServer& testServer() {
  static const TestServer server = [] {
    TestServer s;
    auto file = environmentVariable("ORVANE_TEST_SERVER");
    if (!file) {
      ADD_FAILURE() << "ORVANE_TEST_SERVER is not set: run through ctest, whose fixture "
                       "starts tools/devbackend";
      return s;
    }
    auto text = readFile(*file);
    if (!text.ok()) {
      ADD_FAILURE() << "can't read " << *file << ": " << text.err.text();
      return s;
    }
    auto json = nlohmann::json::parse(text.value);
    s.httpPort = json.at("http").get<int>();
    s.httpsPort = json.at("https").get<int>();
    s.untrustedPort = json.at("untrusted").get<int>();
    s.httpAltPort = json.at("http_alt").get<int>();
    s.httpsAltPort = json.at("https_alt").get<int>();
    s.slowHandshakePort = json.at("slow_handshake").get<int>();
    s.slowHandshake = std::chrono::milliseconds(json.at("slow_handshake_ms").get<int>());
    s.caFile = json.value("ca", std::string());
    return s;
  }();
  return server;
}

std::optional<std::string> EchoedRequest::header(const std::string& lowerName) const {
  for (const auto& [name, value] : headers) {
    if (name == lowerName) return value;
  }
  return std::nullopt;
}

EchoedRequest parseEcho(const std::string& text) {
  EchoedRequest r;
  std::size_t headEnd = text.find("\r\n\r\n");
  std::string head = text.substr(0, headEnd);
  if (headEnd != std::string::npos) r.body = text.substr(headEnd + 4);
  std::size_t pos = 0;
  bool first = true;
  while (pos <= head.size()) {
    std::size_t end = head.find("\r\n", pos);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(pos, end - pos);
    pos = end + 2;
    if (line.rfind("CONNECT ", 0) == 0 && first) {
      r.connectLine = line;
      continue;
    }
    if (first) {
      r.requestLine = line;
      first = false;
      continue;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    r.headers.emplace_back(toLowerAscii(line.substr(0, colon)), value);
  }
  return r;
}

}  // namespace orvane
