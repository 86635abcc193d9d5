// Under Wine the transport under test is WinHTTP itself, which trusts the host's roots: the
// ctest fixture put the test authority there for the run.
#include <windows.h>

#include "platform/win/handle.h"
#include "tests/backend/test_server.h"

namespace orvane {

HttpTransport& transportUnderTest() { return platformHttpTransport(); }

void setTestEnvironment(const std::string& name, const std::optional<std::string>& value) {
  SetEnvironmentVariableW(wide(name).c_str(), value ? wide(*value).c_str() : nullptr);
}

}  // namespace orvane
