// Natively the transport under test is libcurl, told to trust the test authority directly.
#include <cstdlib>

#include "platform/posix/http_curl.h"
#include "tests/backend/test_server.h"

namespace orvane {

HttpTransport& transportUnderTest() {
  static auto transport = makeCurlTransport(testServer().caFile);
  return *transport;
}

void setTestEnvironment(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
}

}  // namespace orvane
