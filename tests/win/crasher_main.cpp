// Test helper: registers the crash report at argv[1], then fails as argv[2] says.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/win/crash_report_win.h"

namespace {

// The address comes from a volatile so the compiler cannot see (and drop) the bad write.
volatile std::uintptr_t badAddress = 16;

__attribute__((noinline)) void writeThroughNull() {
  *reinterpret_cast<volatile int*>(badAddress) = 42;
}

__attribute__((noinline)) void throwUncaught() { throw std::runtime_error("falha proposital"); }

__attribute__((noinline)) void failAs(const std::string& mode) {
  if (mode == "access-violation") writeThroughNull();
  if (mode == "cpp-exception") throwUncaught();
  if (mode == "abort") std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || !orvane::installCrashReport(argv[1])) return 2;
  failAs(argv[2]);
  return 0;
}
