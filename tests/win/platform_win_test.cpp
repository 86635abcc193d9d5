// The Win32 layer under the core, exercised for real.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>

#include "base/text.h"
#include "core/config.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/product.h"
#include "platform/admin_only_files.h"
#include "platform/fake/fake_admin_only_files.h"
#include "platform/files.h"
#include "platform/secret.h"
#include "platform/system_info.h"
#include "platform/win/handle.h"
#include "platform/win/startup_win.h"
#include "platform/win/system_error.h"
#include "tests/support/seams.h"
#include "tests/support/temp_dir.h"
#include "ui/window.h"

namespace orvane {
namespace {

TEST(Dpapi, RoundTripsAndRejectsTamperedData) {
  SecretProtector& dpapi = platformSecretProtector();
  const std::string token = "eyJhbGciOi.token-de-acesso.çñ";
  auto sealed = dpapi.protect(token);
  ASSERT_FALSE(sealed.err) << sealed.err.text();
  EXPECT_EQ(sealed.value.find(token), std::string::npos);
  auto opened = dpapi.unprotect(sealed.value);
  ASSERT_FALSE(opened.err) << opened.err.text();
  EXPECT_EQ(opened.value, token);

  std::string tampered = sealed.value;
  tampered[tampered.size() - 5] ^= 0x40;
  EXPECT_TRUE(dpapi.unprotect(tampered).err);
  EXPECT_TRUE(dpapi.unprotect("não é um blob do DPAPI").err);
  EXPECT_TRUE(dpapi.unprotect("").err);
}

class WindowsSettings : public ::testing::Test {
 protected:
  WindowsSettings() { setAppPaths(derivePaths(dir.path(), dir.path(), '\\')); }
  ~WindowsSettings() override { setAppPaths({}); }
  TempDir dir;
};

TEST_F(WindowsSettings, TokenIsStoredWithDpapiAndReadBack) {
  ASSERT_FALSE(createDirectories(appPaths().userDir));
  Config cfg = loadConfig();
  cfg.BackendToken = "token-secreto-123";
  cfg.ConnectedSite = "Fábrica & Cia";
  saveConfig(cfg);
  const std::string file = dir.read("OrvaneConnect\\config.json");
  EXPECT_EQ(file.find("token-secreto-123"), std::string::npos);
  EXPECT_NE(file.find("F\xC3\xA1"
                      "brica \\u0026 Cia"),
            std::string::npos)
      << file;
  EXPECT_EQ(file.find('\r'), std::string::npos);
  EXPECT_EQ(loadConfig(), cfg);
}

TEST_F(WindowsSettings, SystemFileWithAPlainTokenIsAccepted) {
  FakeAdminOnlyFiles placedByAdmins;  // the file below is written by the test's user
  ScopedSeam<AdminOnlyFiles> trust{replaceAdminOnlyFiles, placedByAdmins};
  ASSERT_FALSE(createDirectories(dir.file("OrvaneConnect")));
  dir.write("OrvaneConnect\\config.json", "não é json");  // the user file: passed over
  AppPaths paths = appPaths();
  TempDir machineWide;
  paths.systemCfg = machineWide.file("config.json");
  setAppPaths(paths);
  machineWide.write("config.json", R"({"Backend_Token":"plain-token","api_url":"https://x"})");
  Config cfg = loadConfig();
  EXPECT_EQ(cfg.BackendToken, "plain-token");
  EXPECT_EQ(cfg.APIURL, "https://x");
}

// A machine-wide file that the user wrote (Wine reports the user as the owner of every file)
// presets nothing: not the backend, nor a token.
TEST_F(WindowsSettings, MachineWideFileAUserWroteIsIgnoredWithAWarning) {
  ASSERT_FALSE(createDirectories(appPaths().userDir));
  ASSERT_FALSE(createDirectories(dir.file("OrvaneConnect\\maquina")));
  AppPaths paths = appPaths();
  paths.systemCfg = dir.file("OrvaneConnect\\maquina\\config.json");
  setAppPaths(paths);
  dir.write("OrvaneConnect\\maquina\\config.json",
            R"({"api_url":"http://127.0.0.1:9","backend_token":"plantado"})");
  Config cfg = loadConfig();
  EXPECT_EQ(cfg.APIURL, kDefaultAPIURL);
  EXPECT_EQ(cfg.BackendToken, "");
  const std::string log = dir.read("OrvaneConnect\\orvane-connect.log");
  EXPECT_NE(log.find(" AVISO: configurações da máquina ignoradas: outros usuários além dos "
                     "administradores podem alterar "),
            std::string::npos)
      << log;
}

TEST_F(WindowsSettings, LogLinesEndInALineFeedOnly) {
  ASSERT_FALSE(createDirectories(appPaths().userDir));
  logf("Túnel removido — sem resíduo.");
  const std::string log = dir.read("OrvaneConnect\\orvane-connect.log");
  ASSERT_EQ(log.size(), 20 + std::string("Túnel removido — sem resíduo.\n").size());
  EXPECT_EQ(log.substr(20), "Túnel removido — sem resíduo.\n");
}

TEST(WindowsFiles, ReplaceAppendAndRemove) {
  TempDir dir;
  const std::string path = dir.file("arquivo ção.txt");
  ASSERT_FALSE(replaceFileContent(path, "primeiro"));
  ASSERT_FALSE(replaceFileContent(path, "segundo"));
  EXPECT_EQ(readFile(path).value, "segundo");
  ASSERT_FALSE(appendToFile(path, "+mais"));
  EXPECT_EQ(readFile(path).value, "segundo+mais");
  EXPECT_EQ(fileSize(path), 12u);
  EXPECT_FALSE(removeFile(path));
  EXPECT_FALSE(fileExists(path));
  EXPECT_TRUE(replaceFileContent(dir.file("falta\\x.txt"), "x"));
  EXPECT_TRUE(readFile(dir.file("falta.txt")).err);
}

TEST_F(WindowsSettings, NoSaveIsLostWhileOtherTasksLoad) {
  ASSERT_FALSE(createDirectories(appPaths().userDir));
  std::atomic<bool> stop{false};
  std::thread statusLoop([&] {
    while (!stop) loadConfig();
  });
  int lost = 0;
  for (int i = 0; i < 200; ++i) {
    Config cfg = loadConfig();
    cfg.MachineID = "m-" + std::to_string(i);
    saveConfig(cfg);
    lost += loadConfig().MachineID != cfg.MachineID;
  }
  stop = true;
  statusLoop.join();
  EXPECT_EQ(lost, 0);
}

TEST(WindowsEnvironment, TemporaryDirectoryFollowsTmp) {
  TempDir dir;
  wchar_t saved[MAX_PATH + 1] = {};
  DWORD savedLength = GetEnvironmentVariableW(L"TMP", saved, MAX_PATH + 1);
  SetEnvironmentVariableW(L"TMP", wide(dir.path() + "\\").c_str());
  EXPECT_EQ(temporaryDirectory().value, dir.path());
  SetEnvironmentVariableW(L"TMP", savedLength > 0 ? saved : nullptr);
}

// A TMP longer than a path may be: Windows gives it whole, Wine refuses it. Either way the
// answer is never an empty or cut path, which would put our files in the current folder,
// and a step that needs the folder fails with its own error.
TEST(WindowsEnvironment, TemporaryDirectoryOfAnyLengthOrAnError) {
  TempDir dir;
  wchar_t saved[MAX_PATH + 1] = {};
  DWORD savedLength = GetEnvironmentVariableW(L"TMP", saved, MAX_PATH + 1);
  const std::string longDir =
      dir.path() + "\\" + std::string(150, 'a') + "\\" + std::string(150, 'b');
  SetEnvironmentVariableW(L"TMP", wide(longDir + "\\").c_str());
  auto temporary = temporaryDirectory();
  if (temporary.ok()) {
    EXPECT_EQ(temporary.value, longDir);
  } else {
    EXPECT_EQ(temporary.err.text().rfind("pasta temporária indisponível: ", 0), 0u)
        << temporary.err.text();
    // The window icon is written there: without the folder the window keeps its own.
    EXPECT_EQ(uiIconPath().err.text(), temporary.err.text());
  }
  SetEnvironmentVariableW(L"TMP", savedLength > 0 ? saved : nullptr);
}

TEST(WindowsFiles, AReadThatFailsHalfWayIsAFailure) {
  // A pipe whose writer hangs up after the first part: reading the rest fails.
  const std::wstring name =
      L"\\\\.\\pipe\\orvane-read-test-" + std::to_wstring(GetCurrentProcessId());
  UniqueHandle server(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND,
                                       PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr));
  ASSERT_TRUE(server.valid());
  std::thread writer([&] {
    ConnectNamedPipe(server.get(), nullptr);
    DWORD written = 0;
    WriteFile(server.get(), "primeira parte", 14, &written, nullptr);
    FlushFileBuffers(server.get());  // returns once the reader has taken it
    DisconnectNamedPipe(server.get());
  });
  auto read = readFile(narrow(name));
  writer.join();
  EXPECT_FALSE(read.ok());
  EXPECT_EQ(read.value, "");
  EXPECT_EQ(read.err.text(),
            "erro ao ler " + narrow(name) + ": " + systemErrorText(ERROR_PIPE_NOT_CONNECTED));
}

TEST(WindowsFiles, FailuresCarryTheSystemsOwnWords) {
  TempDir dir;
  const std::string script = dir.file("sem-pasta\\orvane-tunnel.bat");
  const std::string notFound = systemErrorText(ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(replaceFileContent(script, "@echo off").text(),
            "não foi possível criar " + script + ": " + notFound);
  EXPECT_EQ(appendToFile(script, "linha").text(),
            "não foi possível abrir " + script + ": " + notFound);
  EXPECT_EQ(readFile(script).err.text(), "não foi possível abrir " + script + ": " + notFound);
  EXPECT_EQ(notFound.find("erro"), std::string::npos) << notFound;  // words, not a number
}

TEST(WindowsEnvironment, UnsetDiffersFromEmpty) {
  SetEnvironmentVariableW(L"ORVANE_TEST_VAR", L"valor ç");
  EXPECT_EQ(environmentVariable("ORVANE_TEST_VAR"), "valor ç");
  SetEnvironmentVariableW(L"ORVANE_TEST_VAR", nullptr);
  EXPECT_EQ(environmentVariable("ORVANE_TEST_VAR"), std::nullopt);
}

TEST(WindowsSystem, KnowsItsDirectoryAndHostName) {
  auto dir = executableDirectory();
  ASSERT_TRUE(dir.has_value());
  EXPECT_TRUE(fileExists(*dir + "\\Orvane Connect.exe")) << *dir;
  auto host = platformSystemInfo().dnsHostName();
  ASSERT_TRUE(host.has_value());
  EXPECT_FALSE(host->empty());
}

TEST(WindowsDpi, ProcessBecomesPerMonitorAware) {
  uiSetupDPI();
  using GetContext = DPI_AWARENESS_CONTEXT WINAPI();
  using Awareness = DPI_AWARENESS WINAPI(DPI_AWARENESS_CONTEXT);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  auto* getContext = reinterpret_cast<GetContext*>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
  auto* awareness = reinterpret_cast<Awareness*>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
  if (getContext == nullptr || awareness == nullptr) GTEST_SKIP() << "no DPI awareness query";
  EXPECT_EQ(awareness(getContext()), DPI_AWARENESS_PER_MONITOR_AWARE);
}

}  // namespace
}  // namespace orvane
