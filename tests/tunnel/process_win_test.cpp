// The process runner, elevation and the owner-only configuration file, for real under Wine,
// with our tool double in place of the system's tools.
#include <gtest/gtest.h>
#include <windows.h>
// windows.h first: aclapi.h needs its types.
#include <aclapi.h>
#include <sddl.h>

#include <set>
#include <thread>

#include "core/paths.h"
#include "base/json.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/win/handle.h"
#include "tests/support/temp_dir.h"
#include "tests/win/process_harness.h"
#include "tunnel/process_runner.h"
#include "tunnel/tunnel_install.h"
#include "tunnel/tunnel_scripts.h"
#include "tunnel/wireguard.h"

namespace orvane {
namespace {

std::string toolDouble() { return programDirectory() + "\\orvane_tool_double.exe"; }

std::string jsonLines(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& arg : args) out += jsonQuote(arg) + "\n";
  return out;
}

const std::vector<std::string> kTrickyArgs{
    "simples",
    "",
    "com espaço",
    "tab\taqui",
    "aspas \"dentro\"",
    "\"",
    "\\",
    "fim\\",
    "C:\\Program Files\\Orvane\\",
    "a\\\\\"b",
    "\\\\servidor\\pasta",
    "& | < > ^ % !",
    "ação ç 日本",
    "  ",
};

TEST(WindowsRunHidden, TrickyArgumentsRoundTripThroughCommandLineToArgvW) {
  std::vector<std::string> args{"args"};
  args.insert(args.end(), kTrickyArgs.begin(), kTrickyArgs.end());
  ProcessOutput out = platformProcessRunner().runHidden(toolDouble(), args);
  ASSERT_FALSE(out.err) << out.err.text();
  EXPECT_EQ(out.output, jsonLines(kTrickyArgs));
}

TEST(WindowsRunHidden, BothStreamsInOrderAndTheExitStatus) {
  ProcessRunner& runner = platformProcessRunner();
  ProcessOutput both = runner.runHidden(toolDouble(), {"interleave"});
  EXPECT_FALSE(both.err);
  EXPECT_EQ(both.output, "um dois três");

  ProcessOutput failed = runner.runHidden(toolDouble(), {"exit", "1060"});
  EXPECT_EQ(failed.err.text(), "exit status 1060");
  EXPECT_EQ(failed.output, "saindo\r\n");

  ProcessOutput missing = runner.runHidden(programDirectory() + "\\nao-existe.exe", {"query"});
  ASSERT_TRUE(missing.err);
  EXPECT_FALSE(missing.err.text().empty());
  EXPECT_EQ(missing.err.text().find("exit status"), std::string::npos);
  EXPECT_EQ(missing.output, "");
}

TEST(WindowsRunHidden, HugeBinaryOutputIsCappedWithoutBlockingTheTool) {
  ProcessOutput out = platformProcessRunner().runHidden(toolDouble(), {"big", "12000000"});
  EXPECT_FALSE(out.err) << out.err.text();
  ASSERT_EQ(out.output.size(), 4u << 20);
  EXPECT_EQ(out.output.substr(0, 3), std::string("\0\xffx", 3));
}

TEST(WindowsRunHidden, ConcurrentRunsEachEndWithTheirOwnTool) {
  std::vector<ProcessOutput> outputs(4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < outputs.size(); ++i) {
    threads.emplace_back([&, i] {
      outputs[i] = platformProcessRunner().runHidden(toolDouble(), {"args", std::to_string(i)});
    });
  }
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < outputs.size(); ++i) {
    EXPECT_EQ(outputs[i].output, jsonLines({std::to_string(i)}));
  }
}

// When the shell cannot find the program it shows its own error box on the calling
// thread and returns only once the box is closed; this closes each box as it appears.
class ErrorBoxCloser {
 public:
  ErrorBoxCloser() {
    hook_ = SetWindowsHookExW(WH_CBT, &ErrorBoxCloser::onEvent, nullptr, GetCurrentThreadId());
  }
  ~ErrorBoxCloser() { UnhookWindowsHookEx(hook_); }

 private:
  static LRESULT CALLBACK onEvent(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
      PostMessageW(reinterpret_cast<HWND>(wParam), WM_CLOSE, 0, 0);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
  HHOOK hook_ = nullptr;
};

class WindowsElevation : public ::testing::Test {
 protected:
  TempDir dir;
  ErrorBoxCloser boxes;
};

TEST_F(WindowsElevation, RunElevatedWaitsAndPassesTheArguments) {
  const std::string file = dir.file("args.txt");
  std::vector<std::string> args{"write-args", file};
  args.insert(args.end(), kTrickyArgs.begin(), kTrickyArgs.end());
  ASSERT_FALSE(runElevated(toolDouble(), args));
  EXPECT_EQ(readFile(file).value, jsonLines(kTrickyArgs));  // written before the return
}

TEST_F(WindowsElevation, NoWaitReturnsWhileTheProgramStillRuns) {
  const std::string tag = std::to_string(GetCurrentProcessId());
  const std::string go = "orvane-go-" + tag, done = "orvane-done-" + tag;
  UniqueHandle goEvent(CreateEventW(nullptr, TRUE, FALSE, wide(go).c_str()));
  UniqueHandle doneEvent(CreateEventW(nullptr, TRUE, FALSE, wide(done).c_str()));
  ASSERT_FALSE(runElevatedNoWait(toolDouble(), {"wait-event", go, done}));
  EXPECT_EQ(WaitForSingleObject(doneEvent.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(goEvent.get());
  EXPECT_EQ(WaitForSingleObject(doneEvent.get(), 20000), static_cast<DWORD>(WAIT_OBJECT_0));
}

TEST_F(WindowsElevation, FailedStartGivesTheOneErrorText) {
  Error err = runElevated(dir.file("nao-existe.exe"), {"/uninstalltunnelservice", "orvane"});
  EXPECT_EQ(err.text(), "ShellExecuteEx falhou (UAC cancelado?)");
  EXPECT_TRUE(err.is(errShellExecute()));
}

TEST_F(WindowsElevation, ScriptInAFolderWithABlankRunsInTheElevatedCmd) {
  ASSERT_FALSE(createDirectories(dir.file("Ana Maria")));
  const std::string script = dir.file("Ana Maria\\orvane-tunnel.bat");
  const std::string marker = dir.file("Ana Maria\\ran.txt");
  // The script fails at its end: the elevated start still counts as a success.
  ASSERT_FALSE(
      replaceFileContent(script, "@echo off\r\necho ok> \"" + marker + "\"\r\nexit /b 7\r\n"));
  EXPECT_FALSE(runElevated("cmd.exe", {"/c", script}));
  EXPECT_TRUE(fileExists(marker));
}

// WireGuard in a folder whose name holds a blank, "&" and "%...%": the line the scripts
// write for it must make the real cmd.exe start that very program.
TEST_F(WindowsElevation, ScriptLineForWireguardRunsItFromAnAwkwardFolder) {
  const std::string folder = dir.file("Orvane & Co %TEMP% 100%");
  ASSERT_FALSE(createDirectories(folder));
  const std::string wireguard = folder + "\\wireguard.exe";
  ASSERT_TRUE(CopyFileW(wide(toolDouble()).c_str(), wide(wireguard).c_str(), FALSE));
  const std::string marker = dir.file("args.txt");
  const std::string script = dir.file("orvane-teardown.bat");
  ASSERT_FALSE(replaceFileContent(script, "@echo off\r\n" + batchQuotedPath(wireguard) +
                                              " write-args " + batchQuotedPath(marker) +
                                              " /uninstalltunnelservice orvane >nul 2>&1\r\n"));
  ASSERT_FALSE(runElevated("cmd.exe", {"/c", script}));
  EXPECT_EQ(readFile(marker).value, jsonLines({"/uninstalltunnelservice", "orvane"}));
}

TEST_F(WindowsElevation, NoProcessHandleIsLeftOpen) {
  auto handles = [] {
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
  };
  // Warm up: the first calls load DLLs and create their own lasting handles.
  runElevated(toolDouble(), {"exit", "0"});
  platformProcessRunner().runHidden(toolDouble(), {"exit", "0"});
  runElevated(dir.file("nao-existe.exe"), {});
  const DWORD before = handles();
  if (before == 0) GTEST_SKIP() << "this system does not count handles";
  for (int i = 0; i < 5; ++i) {
    runElevated(toolDouble(), {"exit", "3"});
    platformProcessRunner().runHidden(toolDouble(), {"exit", "3"});
    runElevated(dir.file("nao-existe.exe"), {});
  }
  EXPECT_LE(handles(), before + 2);
}

TEST(WindowsProgramPaths, OwnExecutableAndWireguardBesideIt) {
  EXPECT_EQ(lastPathElement(mustExe()), "orvane_win_tests.exe");
  EXPECT_TRUE(fileExists(mustExe()));
  AppPaths paths;
  paths.installDir = "C:\\Program Files\\Orvane Connect";
  setAppPaths(paths);
  EXPECT_EQ(wgExe(), "C:\\Program Files\\Orvane Connect\\wireguard.exe");
  setAppPaths({});
  EXPECT_EQ(lastPathElement(scExe()), "sc.exe");
  EXPECT_EQ(scExe().find(".."), std::string::npos);
  EXPECT_TRUE(fileExists(scExe())) << scExe();
}

// --- the owner-only configuration -------------------------------------------------------

std::set<std::string> allowedSids(const std::string& path, bool& isProtected) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::set<std::string> sids;
  if (GetNamedSecurityInfoW(wide(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return sids;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  isProtected = (control & SE_DACL_PROTECTED) != 0;
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) {
      sids.insert("not allowed-type");
      continue;
    }
    wchar_t* text = nullptr;
    ConvertSidToStringSidW(&allowed->SidStart, &text);
    sids.insert(narrow(text));
    LocalFree(text);
  }
  LocalFree(descriptor);
  return sids;
}

std::string currentUser() {
  HANDLE raw = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw);
  UniqueHandle token(raw);
  unsigned char buffer[256];
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, buffer, sizeof buffer, &size);
  wchar_t* text = nullptr;
  ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text);
  std::string sid = narrow(text);
  LocalFree(text);
  return sid;
}

class WindowsConfigFile : public ::testing::Test {
 protected:
  WindowsConfigFile() { setWgConfigDir(dir.file("ProgramData\\WireGuard")); }
  ~WindowsConfigFile() override { setWgConfigDir(""); }
  TempDir dir;
};

TEST_F(WindowsConfigFile, OwnerOnlyAccessListOnFolderAndFile) {
  const std::string conf = "[Interface]\r\nPrivateKey = chave\r\n\n[Peer]\nAllowedIPs = 10.0.0.0/8";
  ASSERT_FALSE(applyWgConfig(conf));
  EXPECT_EQ(readFile(wgConfigPath()).value, conf);
  ASSERT_FALSE(applyWgConfig(conf + "\r\n"));  // replaced, the access list with it
  EXPECT_EQ(readFile(wgConfigPath()).value, conf + "\r\n");

  // Windows keeps the list as written. Wine derives it from the Unix mode bits (owner and
  // SYSTEM, plus Everyone for a file others may read), so there only "nobody else" shows.
  const std::string admins = "S-1-5-32-544";
  const std::set<std::string> owners{currentUser(), "S-1-5-18", admins};
  for (const std::string& path : {wgConfigDir(), wgConfigPath()}) {
    bool isProtected = false;
    std::set<std::string> granted = allowedSids(path, isProtected);
    EXPECT_EQ(granted.count(currentUser()), 1u) << path;
    for (const std::string& sid : granted) EXPECT_EQ(owners.count(sid), 1u) << path << ": " << sid;
    if (granted.count(admins) > 0) {
      EXPECT_EQ(granted, owners) << path;
      EXPECT_TRUE(isProtected) << path << ": inherits from its parent";
    }
  }
}

TEST_F(WindowsConfigFile, ReadBackTellsAnOpenFileApart) {
  const std::string open = dir.file("aberto.txt");
  ASSERT_FALSE(replaceFileContent(open, "x"));
  ASSERT_EQ(SetNamedSecurityInfoW(wide(open).data(), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, nullptr, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));  // a null list: everyone may open it
  bool isProtected = false;
  std::set<std::string> granted = allowedSids(open, isProtected);
  EXPECT_EQ(granted.count("S-1-1-0"), 1u) << ::testing::PrintToString(granted);
}

TEST_F(WindowsConfigFile, WriteErrorsNameTheirStep) {
  ASSERT_FALSE(replaceFileContent(dir.file("ProgramData"), "um arquivo, não uma pasta"));
  Error err = applyWgConfig("x");
  EXPECT_TRUE(err.text().starts_with("erro ao criar diretório WireGuard: ")) << err.text();
  // The folder's own name taken by a file: the folder step fails, not the file step.
  ASSERT_FALSE(replaceFileContent(dir.file("WireGuard"), "um arquivo, não uma pasta"));
  setWgConfigDir(dir.file("WireGuard"));
  err = applyWgConfig("x");
  EXPECT_TRUE(err.text().starts_with("erro ao criar diretório WireGuard: ")) << err.text();
  ASSERT_FALSE(removeFile(dir.file("WireGuard")));
  setWgConfigDir(dir.file("WireGuard"));
  ASSERT_FALSE(createDirectories(wgConfigPath()));
  err = applyWgConfig("x");
  EXPECT_TRUE(err.text().starts_with("erro ao salvar config: ")) << err.text();
}

}  // namespace
}  // namespace orvane
