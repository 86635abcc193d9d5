// The process runner, elevation and the owner-only configuration file, for real under Wine,
// with our tool double in place of the system's tools.
#include <gtest/gtest.h>
#include <windows.h>
// windows.h first: aclapi.h needs its types.
#include <aclapi.h>
#include <sddl.h>

#include <atomic>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "base/json.h"
#include "base/sha256.h"
#include "core/log.h"
#include "core/paths.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/simulated_windows.h"
#include "platform/files.h"
#include "platform/owner_only_files.h"
#include "platform/process.h"
#include "platform/win/folder_facts_win.h"
#include "platform/win/handle.h"
#include "tests/support/seams.h"
#include "tests/support/temp_dir.h"
#include "tests/win/process_harness.h"
#include "tunnel/elevated_cmd.h"
#include "tunnel/process_runner.h"
#include "tunnel/tunnel_commands.h"
#include "tunnel/tunnel_install.h"
#include "tunnel/tunnel_status.h"
#include "tunnel/wireguard.h"
#include "update/update_install.h"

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

// The allowed entries of a path's access list: trustee's SID and the rights granted.
std::map<std::string, ACCESS_MASK> allowedRights(const std::string& path, bool& isProtected) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::map<std::string, ACCESS_MASK> rights;
  if (GetNamedSecurityInfoW(wide(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return rights;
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
      rights["not allowed-type"] = 0;
      continue;
    }
    wchar_t* text = nullptr;
    ConvertSidToStringSidW(&allowed->SidStart, &text);
    rights[narrow(text)] |= allowed->Mask;
    LocalFree(text);
  }
  LocalFree(descriptor);
  return rights;
}

std::set<std::string> allowedSids(const std::string& path, bool& isProtected) {
  std::set<std::string> sids;
  for (const auto& [sid, mask] : allowedRights(path, isProtected)) sids.insert(sid);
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
  EXPECT_EQ(wgConfigPath(), wgConfigDir() + "\\" + currentUser() + "\\orvane.conf");
  EXPECT_EQ(readFile(wgConfigPath()).value, conf);
  ASSERT_FALSE(applyWgConfig(conf + "\r\n"));  // replaced, the access list with it
  EXPECT_EQ(readFile(wgConfigPath()).value, conf + "\r\n");

  // Windows keeps the list as written. Wine derives it from the Unix mode bits (owner and
  // SYSTEM, plus Everyone for a file others may read), so there only "nobody else" shows.
  const std::string admins = "S-1-5-32-544";
  const std::set<std::string> owners{currentUser(), "S-1-5-18", admins};
  for (const std::string& path : {wgUserConfigDir(), wgConfigPath()}) {
    bool isProtected = false;
    std::set<std::string> granted = allowedSids(path, isProtected);
    EXPECT_EQ(granted.count(currentUser()), 1u) << path;
    for (const std::string& sid : granted) EXPECT_EQ(owners.count(sid), 1u) << path << ": " << sid;
    if (granted.count(admins) > 0) {
      EXPECT_EQ(granted, owners) << path;
      EXPECT_TRUE(isProtected) << path << ": inherits from its parent";
    }
  }
  // The shared folder: whoever else shows in it (Users and the owner through "Owner Rights"
  // on Windows) may add a folder, never remove, rename or take over one.
  bool isProtected = false;
  const ACCESS_MASK change = DELETE | WRITE_DAC | WRITE_OWNER | FILE_DELETE_CHILD | GENERIC_ALL;
  for (const auto& [sid, mask] : allowedRights(wgConfigDir(), isProtected)) {
    if (sid == "S-1-5-18" || sid == admins || sid == currentUser()) continue;
    EXPECT_EQ(mask & change, 0u) << sid;
  }
}

// The access lists Wine cannot keep, read from descriptors made in memory: what each tells
// the trust rules.
TEST(WindowsFolderFacts, AccessListsAsTheTrustRulesSeeThem) {
  const std::wstring self = L"S-1-5-21-1-2-3-1001", other = L"S-1-5-21-1-2-3-1002";
  struct Case {
    std::wstring sddl;
    FolderFacts facts;
  };
  auto facts = [](FolderFacts::Owner owner, bool restricted, bool selfChanges, bool othersChange,
                  bool othersOpen, bool nonAdminsWrite = true) {
    FolderFacts f;
    f.owner = owner;
    f.ownerRestricted = restricted;
    f.selfCanChange = selfChanges;
    f.othersCanChange = othersChange;
    f.othersCanOpen = othersOpen;
    f.nonAdminsCanWrite = nonAdminsWrite;
    return f;
  };
  using Owner = FolderFacts::Owner;
  const std::wstring shared =
      L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1200a4;;;OW)(A;;0x1200a4;;;BU)";
  const std::wstring ownerOnly = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + self + L")";
  for (const Case& c : std::initializer_list<Case>{
           // the shared folder as we make it, owned by us or by the user who made it first
           {L"O:" + self + shared, facts(Owner::kSelf, true, false, false, true)},
           {L"O:" + other + shared, facts(Owner::kOtherUser, true, false, false, true)},
           // made by an administrator, with what ProgramData passes on
           {L"O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICIIO;GA;;;CO)(A;OICI;0x1200a9;;;BU)"
            L"(A;CI;0x116;;;BU)",
            facts(Owner::kAdmin, false, false, false, true)},
           // another user's, without "Owner Rights": that user may rewrite the list
           {L"O:" + other + L"D:P(A;OICI;FA;;;SY)",
            facts(Owner::kOtherUser, false, false, false, false)},
           // "Owner Rights" that keeps the right to change: the owner can still take it over
           {L"O:" + other + L"D:P(A;;FA;;;OW)", facts(Owner::kOtherUser, true, false, true, true)},
           {L"O:" + self + L"D:P(A;;0x10000;;;WD)", facts(Owner::kSelf, false, true, true, true)},
           {L"O:" + self + L"D:P(A;OICIIO;FA;;;WD)", facts(Owner::kSelf, false, true, false, true)},
           {L"O:" + self + ownerOnly, facts(Owner::kSelf, false, true, false, false)},
           // the machine-wide settings folder as the installer makes it: users only read
           {L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)",
            facts(Owner::kAdmin, false, false, false, true, false)},
           // the shared folder as the installer makes it: users may add their own folders
           {L"O:BA" + shared, facts(Owner::kAdmin, true, false, false, true)},
           // an administrator's file that everyone may write, or that SYSTEM owns and users read
           {L"O:SYD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;GW;;;WD)",
            facts(Owner::kAdmin, false, false, false, true)},
           {L"O:SYD:P(A;;FA;;;SY)(A;;0x120089;;;BU)",
            facts(Owner::kAdmin, false, false, false, true, false)},
           // rights users get only on what is made inside do not let them write this one
           {L"O:BAD:P(A;;FA;;;BA)(A;OICIIO;FA;;;BU)",
            facts(Owner::kAdmin, false, false, false, true, false)},
       }) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        c.sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        << narrow(c.sddl);
    PSID owner = nullptr;
    BOOL defaulted = FALSE, present = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    const FolderFacts f = folderFactsFromSecurity(owner, present ? dacl : nullptr, self);
    LocalFree(descriptor);
    EXPECT_TRUE(f == c.facts) << narrow(c.sddl) << ": owner " << static_cast<int>(f.owner)
                              << " restricted " << f.ownerRestricted << " self " << f.selfCanChange
                              << " change " << f.othersCanChange << " open " << f.othersCanOpen
                              << " write " << f.nonAdminsCanWrite;
  }
  // No list at all (Wine's SDDL reader makes an empty one of "D:NO_ACCESS_CONTROL").
  PSID sid = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidW(self.c_str(), &sid));
  EXPECT_TRUE(folderFactsFromSecurity(sid, nullptr, self) ==
              facts(Owner::kSelf, false, true, true, true));
  LocalFree(sid);
}

// A user folder left open to others (Wine shows Everyone for mode 0775) is given the
// owner-only list; Wine cannot keep that list, so there it is refused, with a log line.
TEST_F(WindowsConfigFile, OwnFolderOthersMayOpenIsRepairedOrRefused) {
  ASSERT_FALSE(applyWgConfig("x"));
  ASSERT_FALSE(removeFile(wgConfigPath()));
  ASSERT_TRUE(RemoveDirectoryW(wide(wgUserConfigDir()).c_str()));
  ASSERT_FALSE(createDirectories(wgUserConfigDir()));  // the parent's list, or Wine's 0775
  bool isProtected = false;
  const bool openToEveryone = allowedSids(wgUserConfigDir(), isProtected).count("S-1-1-0") > 0;
  AppPaths paths;
  paths.logPath = dir.file("orvane-connect.log");
  setAppPaths(paths);
  Error err = applyWgConfig("x");
  const std::string log = readFile(paths.logPath).value;
  setAppPaths({});
  if (err) {
    EXPECT_TRUE(openToEveryone);
    const std::string why = "outros usuários podem abrir a pasta " + wgUserConfigDir();
    EXPECT_EQ(err.text(), "erro ao criar diretório WireGuard: " + why);
    EXPECT_NE(log.find("ERRO pasta de configuração do WireGuard: " + why), std::string::npos);
  } else {
    EXPECT_NE(log.find("AVISO: permissões da pasta " + wgUserConfigDir() + " corrigidas"),
              std::string::npos);
    EXPECT_EQ(allowedSids(wgUserConfigDir(), isProtected).count("S-1-1-0"), 0u);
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
  ASSERT_FALSE(applyWgConfig("x"));
  ASSERT_FALSE(removeFile(wgConfigPath()));
  ASSERT_TRUE(CreateDirectoryW(wide(wgConfigPath()).c_str(), nullptr));  // a folder in its place
  err = applyWgConfig("x");
  EXPECT_TRUE(err.text().starts_with("erro ao salvar config: ")) << err.text();
}

// --- the elevated commands in Wine's real cmd.exe ------------------------------------------

// Windows' own programs in a folder of the test: a copy of Wine's cmd.exe, and the tool
// double as sc, netsh, timeout, tasklist and find (Wine's sc and tasklist are stubs, its find
// knows neither /v nor /i, and it has no timeout). Everything else goes to the real runner.
class DoubledSystemFolder final : public ProcessRunner {
 public:
  explicit DoubledSystemFolder(std::string folder) : folder_(std::move(folder)) {}
  ProcessOutput runHidden(const std::string& program,
                          const std::vector<std::string>& args) override {
    return platformProcessRunner().runHidden(program, args);
  }
  Error shellExecElevated(const std::string& exe, const std::string& parameters,
                          bool wait) override {
    return platformProcessRunner().shellExecElevated(exe, parameters, wait);
  }
  std::string systemDirectory() override { return folder_; }

 private:
  std::string folder_;
};

// Removes the tunnel service from Wine's service manager, as a failed test may leave it (its
// program, in the test's folder, stays in use while it runs).
void removeTunnelService() {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service =
      manager == nullptr ? nullptr
                         : OpenServiceW(manager, wide(kServiceName).c_str(), SERVICE_STOP | DELETE);
  if (service != nullptr) {
    SERVICE_STATUS status{};
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    DeleteService(service);
    CloseServiceHandle(service);
  }
  if (manager != nullptr) CloseServiceHandle(manager);
}

class WineCmd : public ::testing::Test {
 protected:
  WineCmd() : system(dir.file("Sys32")) {
    removeTunnelService();
    const std::string real = platformProcessRunner().systemDirectory();
    createDirectories(dir.file("Sys32"));
    createDirectories(dir.file("state"));
    copy(real + "\\cmd.exe", "Sys32\\cmd.exe");
    for (const char* tool : {"sc.exe", "netsh.exe", "timeout.exe", "tasklist.exe", "find.exe"}) {
      copy(toolDouble(), "Sys32\\" + std::string(tool));
    }
    copy(toolDouble(), "Marca\\marca.exe");
    copy(toolDouble(), "intruso.exe");
    SetEnvironmentVariableW(L"ORVANE_DOUBLE_DIR", wide(dir.file("state")).c_str());
    setWgConfigDir(dir.file("ProgramData\\WireGuard"));
    industrialIP.clear();
  }
  ~WineCmd() override {
    removeTunnelService();
    SetEnvironmentVariableW(L"ORVANE_DOUBLE_DIR", nullptr);
    SetEnvironmentVariableW(L"ORVANE_DOUBLE_LANG", nullptr);
    setWgConfigDir("");
    setAppPaths({});
    industrialIP.clear();
    industrialPrefix = 0;
  }
  void copy(const std::string& from, const std::string& to) {
    const size_t slash = to.find_last_of('\\');
    if (slash != std::string::npos) createDirectories(dir.file(to.substr(0, slash)));
    ASSERT_TRUE(CopyFileW(wide(from).c_str(), wide(dir.file(to)).c_str(), FALSE)) << to;
  }
  void installWireguardIn(const std::string& folder) {
    copy(toolDouble(), folder + "\\wireguard.exe");
    AppPaths paths;
    paths.installDir = dir.file(folder);
    setAppPaths(paths);
  }
  void marks(const std::string& name, int count) {
    ASSERT_FALSE(replaceFileContent(dir.file("state\\" + name), std::string(count, 'x')));
  }
  // What the doubles ran, one line each, in order; emptied for the next step.
  std::vector<std::string> takeRuns() {
    std::vector<std::string> lines;
    const std::string text = readFile(dir.file("state\\runs.txt")).value;
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    removeFile(dir.file("state\\runs.txt"));
    return lines;
  }
  Error runCmd(const std::string& parameters) {
    return platformProcessRunner().shellExecElevated(system.systemDirectory() + "\\cmd.exe",
                                                     parameters, true);
  }

  TempDir dir;
  DoubledSystemFolder system;
  ScopedSeam<ProcessRunner> seam{replaceProcessRunner, system};
  ErrorBoxCloser boxes;
};

// The rules the simulated cmd.exe follows, on the same command lines in Wine's cmd.exe: both
// must start the same programs with the same arguments. Left out where Wine 8 differs from
// Windows: "&&" and "||" (Wine runs both sides), "for ... do a & b" (Wine runs b after the
// loop, Windows in it), "%" pairs (Wine expands after splitting), AutoRun and the registry's
// defaults (Wine reads neither).
TEST_F(WineCmd, SimulatedCmdRulesHoldInWinesCmd) {
  const std::string mark = "\"" + dir.file("Marca\\marca.exe") + "\"";
  const std::string find = "\"" + system.systemDirectory() + "\\find.exe\"";
  auto batch = [&](const std::string& folder) {
    createDirectories(dir.file(folder));
    replaceFileContent(dir.file(folder + "\\t.bat"), "@echo off\r\n" + mark + " lote\r\n");
    return dir.file(folder + "\\t.bat");
  };
  const std::string plain = batch("Temp Dir"), awkward = batch("Ana (TI) & Cia ^1 @x");
  struct Case {
    std::string parameters;
    size_t runs;  // of marca.exe, so that neither side can agree by running nothing
  };
  const std::vector<Case> table{
      {"/d /s /c \"" + mark + " um & " + mark + " dois\"", 2},
      {"/c \"" + plain + "\"", 1},    // a lone program with a blank keeps its quotes
      {"/c \"" + awkward + "\"", 0},  // "(" inside: both quotes go, the path splits
      {"/s /c \"" + plain + "\"", 0},
      {"/d /s /c \"\"" + awkward + "\"\"", 1},
      {"/d /s /c \"if 1==2 " + mark + " a & " + mark + " b\"", 0},
      {"/d /s /c \"(if 1==2 " + mark + " a) & " + mark + " b\"", 1},
      {"/d /e:on /v:off /s /c \"set \"f=\" & (for /l %i in (1,1,3) do (if not defined f (" + mark +
           " volta & echo x | " + find +
           " \"x\" >nul & if errorlevel 0 if not errorlevel 1 set "
           "\"f=1\"))) & " +
           mark + " fim\"",
       2},
      {"/d /e:on /v:off /s /c \"set \"f=\" & (for /l %i in (1,1,3) do (if not defined f (" + mark +
           " volta & echo x | " + find +
           " \"y\" >nul & if errorlevel 0 if not errorlevel 1 set "
           "\"f=1\"))) & " +
           mark + " fim\"",
       4},
      {"/d /s /c \"" + mark + " %nada% 100% \"%nada%\"\"", 1},
      {"/d /v:off /s /c \"set \"x=Z\" & " + mark + " a!x!b\"", 1},
      {"/d /v:on /s /c \"set \"x=Z\" & " + mark + " a!x!b\"", 1},
      {"/d /s /c \"" + mark + " \"a b\" c\\\"d \"e\\\" f\" g\"", 1},
  };
  for (const Case& c : table) {
    const std::string& parameters = c.parameters;
    SCOPED_TRACE(parameters);
    SimulatedWindows simulated;
    simulated.systemFolder = system.systemDirectory();
    FakeClock clock;
    ScopedSeam<Clock> clockSeam(replaceClock, clock);
    ASSERT_FALSE(
        simulated.shellExecElevated(simulated.systemFolder + "\\cmd.exe", parameters, true));
    std::vector<std::string> expected;
    for (const std::string& run : simulated.commands()) {
      if (!run.starts_with("find ")) expected.push_back(run);  // the find double logs nothing
    }
    EXPECT_EQ(expected.size(), c.runs) << ::testing::PrintToString(expected);
    ASSERT_FALSE(runCmd(parameters));
    EXPECT_EQ(takeRuns(), expected);
  }
}

// The tunnel and teardown commands in folders with every character cmd treats specially,
// a "%" (given in its short form) and letters outside the console's code page, in English
// and Portuguese: the service is polled until state 4, then the address is added.
TEST_F(WineCmd, TunnelAndTeardownRunTheirStepsInWinesCmd) {
  struct Case {
    std::string folder, language;
  };
  for (const Case& c : std::initializer_list<Case>{{"Apps\\Ana (TI) & Cia ^1 @x 100%", "pt"},
                                                   {"Apps\\Orvane Conexão", "en"},
                                                   {"Apps\\P&D jo^ao", "pt"}}) {
    {
      const std::string& folder = c.folder;
      const std::string& language = c.language;
      SCOPED_TRACE(folder + " " + language);
      SetEnvironmentVariableW(L"ORVANE_DOUBLE_LANG", wide(language).c_str());
      installWireguardIn(folder);
      ASSERT_FALSE(applyWgConfig("[Interface]\r\nAddress = 10.8.0.5/32\r\n"));
      industrialIP = "192.168.10.250";
      industrialPrefix = 24;
      marks("pending", 2);  // two polls before the service runs
      ASSERT_FALSE(startTunnel());
      const std::string poll = "sc query WireGuardTunnel$orvane";
      EXPECT_EQ(takeRuns(),
                (std::vector<std::string>{
                    "wireguard.exe /uninstalltunnelservice orvane", "timeout /t 2 /nobreak",
                    "wireguard.exe /installtunnelservice " + wgConfigPath(), poll,
                    "timeout /t 1 /nobreak", poll, "timeout /t 1 /nobreak", poll,
                    "netsh interface ipv4 add address name=orvane address=192.168.10.250 "
                    "mask=255.255.255.0 skipassource=true store=active"}));
      EXPECT_TRUE(teardownTunnel("192.168.10.250"));
      EXPECT_EQ(takeRuns(),
                (std::vector<std::string>{"netsh interface ipv4 delete address name=orvane "
                                          "address=192.168.10.250 store=active",
                                          "wireguard.exe /uninstalltunnelservice orvane",
                                          "timeout /t 1 /nobreak", poll}));
    }
  }
}

// The status queries ask Wine's service manager, which runs the tunnel service that the
// WireGuard double registers: state 0 without it, 1 with the configuration's network while
// it runs, 2 once it is stopped, 0 again once it is removed.
TEST_F(WineCmd, StatusQueriesAskTheServiceManager) {
  installWireguardIn("Apps\\Orvane Conexão");
  AppPaths paths = appPaths();
  paths.logPath = dir.file("orvane-connect.log");
  setAppPaths(paths);
  ASSERT_FALSE(applyWgConfig("[Peer]\r\nAllowedIPs = 10.8.0.1/32, 192.168.7.0/24\r\n"));
  EXPECT_EQ(getWgStatus().state, kWgAbsent);
  EXPECT_FALSE(tunnelInstalled());

  ASSERT_FALSE(
      platformProcessRunner().runHidden(wgExe(), {"/installtunnelservice", wgConfigPath()}).err);
  WgStatus running = getWgStatus();
  EXPECT_EQ(running.state, kWgRunning);
  EXPECT_EQ(running.network, "192.168.7.0/24");
  EXPECT_TRUE(tunnelInstalled());

  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service = OpenServiceW(manager, wide(kServiceName).c_str(), SERVICE_STOP);
  SERVICE_STATUS status{};
  EXPECT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  EXPECT_EQ(getWgStatus().state, kWgNotRunning);  // stopping, then stopped
  EXPECT_EQ(getWgStatus().network, "");
  EXPECT_TRUE(tunnelInstalled());

  ASSERT_FALSE(
      platformProcessRunner().runHidden(wgExe(), {"/uninstalltunnelservice", "orvane"}).err);
  EXPECT_EQ(getWgStatus().state, kWgAbsent);
  EXPECT_FALSE(tunnelInstalled());
  const std::string query = "$ QueryServiceStatusEx WireGuardTunnel$orvane → err=";
  const std::string log = readFile(paths.logPath).value;
  EXPECT_NE(log.find(query + "o serviço não existe (1060)\n"), std::string::npos) << log;
  EXPECT_NE(log.find(query + "<nil>\n"), std::string::npos) << log;
}

// While the elevated steps run, a program of the user rewrites and appends to everything that
// appears in the temporary folder: none of its lines is run.
TEST_F(WineCmd, NothingAWatcherWritesInTheTemporaryFolderIsRun) {
  const std::string temp = dir.file("Temp");
  createDirectories(temp);
  SetEnvironmentVariableW(L"TMP", wide(temp).c_str());
  SetEnvironmentVariableW(L"TEMP", wide(temp).c_str());
  std::atomic<bool> stop{false};
  const std::string line = "\r\n\"" + dir.file("intruso.exe") + "\" elevado\r\n";
  std::thread watcher([&] {
    while (!stop) {
      WIN32_FIND_DATAW found{};
      HANDLE search = FindFirstFileW(wide(temp + "\\*").c_str(), &found);
      for (bool more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileW(search, &found)) {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::string path = temp + "\\" + narrow(found.cFileName);
        replaceFileContent(path, "@echo off" + line);
        appendToFile(path, line);
      }
      if (search != INVALID_HANDLE_VALUE) FindClose(search);
      Sleep(1);  // a watcher's pace, not a wait of the test
    }
  });
  installWireguardIn("Apps\\Orvane");
  ASSERT_FALSE(applyWgConfig("[Interface]\r\n"));
  industrialIP = "192.168.10.250";
  industrialPrefix = 24;
  EXPECT_FALSE(startTunnel());
  EXPECT_TRUE(teardownTunnel("192.168.10.250"));
  stop = true;
  watcher.join();
  SetEnvironmentVariableW(L"TMP", nullptr);
  SetEnvironmentVariableW(L"TEMP", nullptr);
  // Wine's cmd keeps a pipe's data in temporary files there (Windows uses anonymous pipes):
  // the watcher rewrote those, data and never commands.
  const std::vector<std::string> runs = takeRuns();
  EXPECT_FALSE(runs.empty());
  for (const std::string& run : runs) EXPECT_FALSE(run.starts_with("intruso.exe")) << run;
}

// The update's wait-then-install through the same mechanism (see elevated_cmd_test.cpp): the
// installer in a temporary folder with "%", "&", "(" and accents is copied into the program's
// folder once the image is gone and icacls has given that folder its own access list, and its
// copy runs when certutil's hash of it is the checked one.
class WineUpdateCmd : public WineCmd {
 protected:
  WineUpdateCmd() {
    copy(toolDouble(), kSetup);
    copy(toolDouble(), "Sys32\\certutil.exe");  // Wine's own is a stub
    copy(toolDouble(), "Sys32\\icacls.exe");    // so is Wine's: it changes nothing
  }
  Error runUpdate(const std::string& sha256) {
    Result<ElevatedCmd> cmd =
        buildUpdateCommand("Orvane Connect.exe", dir.file(kSetup), sha256, copyFolder());
    if (!cmd.ok()) return cmd.err;
    return runElevatedCmd(cmd.value, true);
  }
  std::string copyFolder() const { return dir.file("Program Files\\Orvane Connect\\update"); }
  std::string checkedHash() const { return sha256Hex(readFile(dir.file(kSetup)).value); }

  const std::string kSetup = "Users\\João (TI) & Cia 100%\\Temp\\OrvaneConnect-Setup.exe";
  const std::string kCheck = "tasklist /fi imagename eq Orvane Connect.exe";
  const std::string kLock = "icacls " + dir.file("Program Files\\Orvane Connect\\update") +
                            " /inheritance:r /grant:r *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F";
  const std::string kHash = "certutil -hashfile " +
                            dir.file("Program Files\\Orvane Connect\\update") +
                            "\\OrvaneConnect-Setup.exe SHA256";
};

TEST_F(WineUpdateCmd, WaitsForTheImageThenRunsTheCheckedCopyAndRemovesIt) {
  copy(toolDouble(), "Program Files\\Orvane Connect\\Orvane Connect.exe");
  marks("running", 2);
  ASSERT_FALSE(runUpdate(checkedHash()));
  EXPECT_EQ(takeRuns(),
            (std::vector<std::string>{
                kCheck, "timeout /t 1 /nobreak", kCheck, "timeout /t 1 /nobreak", kCheck, kLock,
                kHash, "OrvaneConnect-Setup.exe /VERYSILENT /SUPPRESSMSGBOXES /NORESTART"}));
  EXPECT_FALSE(fileExists(copyFolder() + "\\OrvaneConnect-Setup.exe"));
  EXPECT_FALSE(fileExists(copyFolder()));
  EXPECT_TRUE(fileExists(dir.file("Program Files\\Orvane Connect\\Orvane Connect.exe")));
  EXPECT_TRUE(fileExists(dir.file(kSetup)));
}

// A program of the user swaps the installer after its check (during the prompt and the
// wait): Wine's cmd runs no installer, and removes the copy.
TEST_F(WineUpdateCmd, AnInstallerSwappedAfterItsCheckNeverRuns) {
  const std::string checked = checkedHash();
  ASSERT_FALSE(appendToFile(dir.file(kSetup), "outro programa"));
  ASSERT_FALSE(runUpdate(checked));
  EXPECT_EQ(takeRuns(), (std::vector<std::string>{kCheck, kLock, kHash}));
  EXPECT_FALSE(fileExists(copyFolder()));
}

// icacls cannot give the folder its own access list: Wine's cmd copies nothing there, so the
// checked installer never runs, and the folder goes.
TEST_F(WineUpdateCmd, WhenTheFolderCannotBeLockedNothingIsCopiedOrRun) {
  marks("icacls-fails", 1);
  ASSERT_FALSE(runUpdate(checkedHash()));
  EXPECT_EQ(takeRuns(), (std::vector<std::string>{kCheck, kLock, kHash}));
  EXPECT_FALSE(fileExists(copyFolder()));
  EXPECT_TRUE(fileExists(dir.file(kSetup)));
}

}  // namespace
}  // namespace orvane
