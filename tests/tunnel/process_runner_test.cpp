// The process runner: Windows quoting, the log line, the program paths, and the native
// runner on real programs.
#include <gtest/gtest.h>

#include "core/log.h"
#include "platform/process.h"
#include "tests/support/temp_dir.h"
#include "tests/tunnel/tunnel_fixture.h"
#include "tunnel/process_runner.h"

namespace orvane {
namespace {

// Each case pairs an argument with its expected quoted form. Quoting is added only for an empty
// argument or one holding a blank, tab or quote, so "a&b|c" stays bare. Backslashes are doubled
// only where a quote follows them: "C:\dir with space\" ends in two backslashes before the closing
// quote, while "trailing\\" and "\\server\share" stay as they are.
TEST(WindowsQuoting, QuotesOnlyWhereNeededAndKeepsBackslashesExact) {
  struct Case {
    std::string arg, quoted;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"/c", "/c"},
           {"C:\\Temp\\orvane-tunnel.bat", "C:\\Temp\\orvane-tunnel.bat"},
           {"C:\\Users\\Ana Maria\\Temp\\orvane-tunnel.bat",
            "\"C:\\Users\\Ana Maria\\Temp\\orvane-tunnel.bat\""},
           {"", "\"\""},
           {"tab\there", "\"tab\there\""},
           {"say \"hi\"", "\"say \\\"hi\\\"\""},
           {"a\\\"b", "\"a\\\\\\\"b\""},
           {"C:\\dir with space\\", "\"C:\\dir with space\\\\\""},
           {"\\\\server\\share", "\\\\server\\share"},
           {"trailing\\\\", "trailing\\\\"},
           {"a&b|c", "a&b|c"},
       }) {
    EXPECT_EQ(quoteWindowsArgument(c.arg), c.quoted) << c.arg;
  }
  EXPECT_EQ(joinWindowsArguments({"/c", "C:\\Temp\\x.bat"}), "/c C:\\Temp\\x.bat");
  EXPECT_EQ(joinWindowsArguments({"/c", "C:\\A B\\x.bat"}), "/c \"C:\\A B\\x.bat\"");
  // An empty argument must still take its place as "", or the next argument would shift left.
  EXPECT_EQ(joinWindowsArguments({"", "x"}), "\"\" x");
}

// Splitting follows the reading rules: inside quotes "" gives one literal quote, 2n backslashes
// before a quote give n backslashes and the quote toggles quoting, and a backslash before anything
// else is kept.
TEST(WindowsQuoting, ProgramsReadBackExactlyWhatWasQuoted) {
  const std::vector<std::string> args{"/c",      "",       "a b",      "tab\there", "say \"hi\"",
                                      "\"",      "\\",     "fim\\",    "a\\\\\"b",  "\\\\s\\p",
                                      "& | ^ %", "ação ç", "C:\\A B\\"};
  EXPECT_EQ(splitWindowsArguments(joinWindowsArguments(args)), args);
  struct Case {
    std::string tail;
    std::vector<std::string> args;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"", {}},
           {"  a   b ", {"a", "b"}},
           {"name=\"orvane\" x", {"name=orvane", "x"}},
           {"\"a \"\"b\"\" c\"", {"a \"b\" c"}},
           {"a\\\\\"b c\"", {"a\\b c"}},
           {"C:\\x\\ \"C:\\y z\\\"", {"C:\\x\\", "C:\\y z\""}},
       }) {
    EXPECT_EQ(splitWindowsArguments(c.tail), c.args) << c.tail;
  }
}

// stdout and stderr arrive merged into one output in the order they were written.
TEST(NativeRunner, CapturesBothStreamsInOrderWithTheExitStatus) {
  ProcessRunner& runner = platformProcessRunner();
  ProcessOutput ok =
      runner.runHidden("/bin/sh", {"-c", "printf 'um '; printf 'dois ' >&2; printf três"});
  EXPECT_FALSE(ok.err);
  EXPECT_EQ(ok.output, "um dois três");

  ProcessOutput failed = runner.runHidden("/bin/sh", {"-c", "printf 'saída'; exit 1060"});
  EXPECT_EQ(failed.err.text(), "exit status 36");  // POSIX keeps the low byte of the code
  EXPECT_EQ(failed.output, "saída");

  // cat with no arguments reads stdin until its end, so an empty output with no error shows the
  // child gets an input that ends at once instead of blocking.
  ProcessOutput noInput = runner.runHidden("/bin/cat", {});
  EXPECT_FALSE(noInput.err);
  EXPECT_EQ(noInput.output, "");

  // A program that cannot start still gives an error text, but no output.
  ProcessOutput missing = runner.runHidden("/nonexistent/sc.exe", {"query"});
  EXPECT_TRUE(missing.err);
  EXPECT_FALSE(missing.err.text().empty());
  EXPECT_EQ(missing.output, "");
}

TEST(NativeRunner, HugeAndBinaryOutputIsKeptAsBytesUpToALimit) {
  ProcessRunner& runner = platformProcessRunner();
  ProcessOutput binary = runner.runHidden("/bin/sh", {"-c", "printf 'a\\000\\377b'"});
  // The literal is split so that 'b' is not read as another hex digit of \xff, and the length 4
  // keeps the embedded NUL.
  EXPECT_EQ(binary.output, std::string("a\0\xff"
                                       "b",
                                       4));
  // The tool writes far more than is kept; it still runs to its end and exits 0.
  ProcessOutput huge =
      runner.runHidden("/bin/sh", {"-c", "head -c 20000000 /dev/zero; echo fim >&2"});
  EXPECT_FALSE(huge.err) << huge.err.text();
  // 4u << 20 is 4,194,304 bytes, the kept limit, out of 20,000,000 written; the error must stay
  // empty, so reading goes on past the limit and the tool never stalls on a full pipe.
  EXPECT_EQ(huge.output.size(), 4u << 20);
}

// Off Windows the elevated start always fails with the same error as a cancelled prompt.
TEST(NativeRunner, NothingIsElevatedHere) {
  Error err = platformProcessRunner().shellExecElevated("/bin/true", "", true);
  EXPECT_TRUE(err.is(errShellExecute()));
  EXPECT_EQ(err.text(), "ShellExecuteEx falhou (UAC cancelado?)");
}

class RunHiddenLog : public TunnelFixture {};

TEST_F(RunHiddenLog, OneLinePerRunWithTheToolsFileName) {
  // nullptr puts back the platform runner, so the first two lines come from real programs.
  replaceProcessRunner(nullptr);  // the real runner, on real programs
  ProcessOutput ok = runHidden("/bin/sh", {"-c", "echo ok"});
  EXPECT_EQ(ok.output, "ok\n");
  ProcessOutput bad = runHidden("/bin/sh", {"-c", "echo falhou; exit 3"});
  EXPECT_EQ(bad.output, "falhou\n");
  replaceProcessRunner(&windows);
  runHidden(netshExe(), {"interface", "ipv4", "show", "addresses", "orvane"});
  // Each line is "$ ", the program's last path element, the arguments joined by blanks without
  // quoting, then " → err=" and the error text or <nil>.
  EXPECT_EQ(logLines(),
            (std::vector<std::string>{
                "$ sh -c echo ok → err=<nil>", "$ sh -c echo falhou; exit 3 → err=exit status 3",
                "$ netsh.exe interface ipv4 show addresses orvane → err=exit status 1"}));
}

// Both wrappers hand the runner the same parameters; only the wait flag tells them apart.
TEST_F(RunHiddenLog, ElevatedWrappersDifferOnlyInWaiting) {
  root.write("Temp Dir/orvane-update.bat", "@echo off\r\n");
  const std::string script = root.file("Temp Dir/orvane-update.bat");
  EXPECT_FALSE(runElevatedNoWait("cmd.exe", {"/c", script}));
  EXPECT_FALSE(runElevated("cmd.exe", {"/c", script}));
  const auto prompts = windows.elevations();
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_FALSE(prompts[0].wait);
  EXPECT_TRUE(prompts[1].wait);
  EXPECT_EQ(prompts[0].parameters, prompts[1].parameters);
  EXPECT_EQ(prompts[0].cmdText, "\"" + script + "\"");  // a lone quoted program keeps its quotes
  EXPECT_TRUE(logLines().empty());                      // elevated starts write no "$" line
}

TEST_F(RunHiddenLog, ProgramPaths) {
  EXPECT_EQ(lastPathElement(wgExe()), "wireguard.exe");
  EXPECT_EQ(wgExe(), joinPath({appPaths().installDir, "wireguard.exe"}));
  EXPECT_EQ(lastPathElement("C:\\Windows\\System32\\sc.exe"), "sc.exe");
  EXPECT_EQ(lastPathElement("sc.exe"), "sc.exe");
  EXPECT_EQ(mustExe(), executablePath().value());
  EXPECT_EQ(lastPathElement(mustExe()), "orvane_tunnel_tests");

  // The current SystemRoot is kept so it can be set back when the test ends.
  const char* saved = std::getenv("SystemRoot");
  setenv("SystemRoot", "D:\\Win", 1);
  // scExe is built from SystemRoot each time it is called, so the change shows at once.
  EXPECT_EQ(lastPathElement(scExe()), "sc.exe");
  EXPECT_TRUE(scExe().starts_with("D:\\Win")) << scExe();
  EXPECT_NE(netshExe().find("System32"), std::string::npos);
  unsetenv("SystemRoot");
  EXPECT_TRUE(scExe().starts_with("C:\\Windows")) << scExe();  // never a relative path
  if (saved != nullptr) setenv("SystemRoot", saved, 1);
}

}  // namespace
}  // namespace orvane
