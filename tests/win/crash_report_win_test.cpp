/*
 * Runs the crash helper in each failure mode against a report file that already holds text. It
 * checks that the helper ends with status 3 and that the report was rewritten. The report must
 * name the failure, carry the call-stack heading and list at least three frames inside the
 * helper's own image.
 */
#include <gtest/gtest.h>

#include <regex>

#include "tests/support/temp_dir.h"
#include "tests/win/process_harness.h"

namespace orvane {
namespace {

struct CrashCase {
  const char* mode;
  const char* failure;  // what the report must name
};

class CrashReportTest : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashReportTest, NamesTheFailureAndGivesAStackTrace) {
  TempDir dir;
  dir.write("crash.log", "relatório de uma execução anterior que deve sumir\n");
  auto crasher = startProgram("orvane_crasher.exe", {dir.file("crash.log"), GetParam().mode}, {});
  auto code = waitForExit(crasher, 60000);
  ASSERT_TRUE(code.has_value()) << "the crasher did not end";
  // The helper itself only returns 2 (no report registered) or 0 (no failure happened), so 3 can
  // only come from the crash report's own ending.
  EXPECT_EQ(*code, 3u);

  const std::string report = dir.read("crash.log");
  EXPECT_EQ(report.find("execução anterior"), std::string::npos) << "not truncated";
  EXPECT_NE(report.find(GetParam().failure), std::string::npos) << report;
  EXPECT_NE(report.find("pilha de chamadas:"), std::string::npos) << report;
  // Each frame line must be a number, an absolute address and an offset into orvane_crasher.exe,
  // so frames from other modules do not count toward the three.
  const std::regex frame(R"(#\d+ 0x[0-9a-f]+ orvane_crasher\.exe\+0x[0-9a-f]+)");
  auto frames = std::distance(std::sregex_iterator(report.begin(), report.end(), frame),
                              std::sregex_iterator());
  EXPECT_GE(frames, 3) << report;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, CrashReportTest,
    ::testing::Values(CrashCase{"access-violation", "EXCEPTION_ACCESS_VIOLATION"},
                      CrashCase{"cpp-exception", "exceção C++ não tratada: falha proposital"},
                      CrashCase{"abort", "abort() chamado"}),
    [](const auto& info) {
      // Parameter names may hold only letters, digits and underscores, so "access-violation"
      // becomes "accessviolation".
      std::string name = info.param.mode;
      name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
      return name;
    });

}  // namespace
}  // namespace orvane
