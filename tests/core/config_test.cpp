#include "core/config.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "base/json.h"
#include "base/text.h"
#include "core/product.h"
#include "platform/admin_only_files.h"
#include "platform/files.h"
#include "tests/core/config_fixture.h"
#include "tests/support/as_user.h"

namespace orvane {
namespace {

class ConfigTest : public ::testing::Test, public ConfigFixture {
 protected:
  std::vector<std::string> logLines() const {
    auto text = readFile(appPaths().logPath);
    std::vector<std::string> lines;
    for (std::size_t at = 0; text.ok() && at < text.value.size();) {
      std::size_t end = text.value.find('\n', at);
      lines.push_back(text.value.substr(at, end - at));
      at = end == std::string::npos ? text.value.size() : end + 1;
    }
    return lines;
  }
};

Config defaultsOnly() {
  Config c;
  c.PanelURL = kDefaultPanelURL;
  c.APIURL = kDefaultAPIURL;
  c.Hostname = "orvane-test-pc";
  return c;
}

TEST_F(ConfigTest, NoFileGivesTheDefaults) {
  EXPECT_EQ(loadConfig(), defaultsOnly());
  machine.hostName = std::nullopt;
  EXPECT_EQ(loadConfig().Hostname, "orvane-");
}

TEST_F(ConfigTest, UnusableUserFileFallsBackToTheSystemFile) {
  writeSystem(R"({"panel_url":"https://sistema.example","machine_id":"m-1"})");
  for (const char* user : {"", "{", "\x00\x01\x02binário", "nem json", R"({"a":1,})"}) {
    writeUser(user);
    Config c = loadConfig();
    EXPECT_EQ(c.PanelURL, "https://sistema.example") << user;
    EXPECT_EQ(c.MachineID, "m-1") << user;
  }
}

TEST_F(ConfigTest, WronglyTypedUserFileIsDecodedUnderTheSystemFile) {
  writeUser(R"({"panel_url":5,"connected_site":"Usina","machine_id":"do-usuario"})");
  writeSystem(R"({"panel_url":"https://sistema.example","machine_id":"do-sistema"})");
  Config c = loadConfig();
  EXPECT_EQ(c.PanelURL, "https://sistema.example");
  EXPECT_EQ(c.MachineID, "do-sistema");
  EXPECT_EQ(c.ConnectedSite, "Usina");  // the system file lacks it: the user file's value stays
}

TEST_F(ConfigTest, AValidEmptyUserFileWinsOverAFullSystemFile) {
  writeUser("{}");
  writeSystem(R"({"panel_url":"https://sistema.example","machine_id":"m-1"})");
  EXPECT_EQ(loadConfig(), defaultsOnly());
}

TEST_F(ConfigTest, MemberNamesMatchWhateverTheirCase) {
  writeUser(R"({"PANEL_URL":"https://a.example","Industrial_IP":"10.1.2.3","desconhecido":1})");
  Config c = loadConfig();
  EXPECT_EQ(c.PanelURL, "https://a.example");
  EXPECT_EQ(c.IndustrialIP, "10.1.2.3");
}

TEST_F(ConfigTest, AFileSavedInTheAnsiCodePageKeepsItsOtherValues) {
  writeUser(
      "{\"connected_site\":\"F\xe1"
      "brica\",\"machine_id\":\"m-1\",\"x\":1e999}");
  writeSystem(R"({"machine_id":"do-sistema"})");
  Config c = loadConfig();
  EXPECT_EQ(c.ConnectedSite, "F\uFFFDbrica");
  EXPECT_EQ(c.MachineID, "m-1");
}

TEST_F(ConfigTest, BaseURLsAreHttpsUnlessOnThisComputer) {
  struct Case {
    std::string url;
    bool kept;
  } cases[] = {
      {"https://api.exemplo.com.br", true},
      {"https://api.exemplo.com.br:8443/v1", true},
      {"http://127.0.0.1:8080", true},
      {"http://127.10.0.1", true},
      {"HTTP://LocalHost:8080/x", true},
      {"http://[::1]:8080", true},
      {"http://api.exemplo.com.br", false},
      {"http://192.168.0.10:8080", false},
      {"http://localhost.exemplo.com", false},
      {"http://128.0.0.1", false},
      {"http://[::2]", false},
      {"ftp://api.exemplo.com.br", false},
      {"api.exemplo.com.br", false},
  };
  int warnings = 0;
  for (const Case& c : cases) {
    writeUser(R"({"panel_url":)" + jsonQuote(c.url) + R"(,"api_url":)" + jsonQuote(c.url) + "}");
    for (int load = 0; load < 2; ++load) {  // one warning, however often the file is read
      Config cfg = loadConfig();
      EXPECT_EQ(cfg.APIURL, c.kept ? c.url : std::string(kDefaultAPIURL)) << c.url;
      EXPECT_EQ(cfg.PanelURL, c.kept ? c.url : std::string(kDefaultPanelURL)) << c.url;
    }
    warnings += c.kept ? 0 : 2;
    auto lines = logLines();
    EXPECT_EQ(static_cast<int>(lines.size()), warnings) << c.url;
    if (c.kept || lines.size() < 2) continue;
    EXPECT_NE(lines[lines.size() - 2].find(" AVISO: panel_url "), std::string::npos);
    EXPECT_NE(lines.back().find(" AVISO: api_url "), std::string::npos);
  }
  auto lines = logLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1].substr(20),
            "AVISO: api_url das configurações recusado (http://api.exemplo.com.br): só endereços "
            "https são aceitos; usando o padrão https://api.orvane.com.br");
  // Whatever the address carries beyond its host never reaches the log.
  writeUser(R"({"api_url":"http://usuario:senha@api.exemplo.net/x?token=t"})");
  EXPECT_EQ(loadConfig().APIURL, kDefaultAPIURL);
  EXPECT_NE(logLines().back().find("(http://api.exemplo.net)"), std::string::npos);
  EXPECT_EQ(logLines().back().find("senha"), std::string::npos);
  EXPECT_EQ(logLines().back().find("token"), std::string::npos);
}

TEST_F(ConfigTest, FirstSaveWritesTheDefaultsInTheExactFileFormat) {
  Config c = loadConfig();
  c.ConnectedSite = "Linha 3 & <Prensa>";
  c.LastUpdateNotice = "a\u2028b\u2029";
  saveConfig(c);
  EXPECT_EQ(userFile(),
            "{\n"
            "  \"panel_url\": \"https://painel.orvane.com.br\",\n"
            "  \"api_url\": \"https://api.orvane.com.br\",\n"
            "  \"hostname\": \"orvane-test-pc\",\n"
            "  \"connected_site\": \"Linha 3 \\u0026 \\u003cPrensa\\u003e\",\n"
            "  \"last_update_notice\": \"a\\u2028b\\u2029\"\n"
            "}");
  EXPECT_EQ(loadConfig(), c);
}

TEST_F(ConfigTest, EveryFieldRoundTripsInOrder) {
  Config c{"https://p", "https://a", "tok", "orvane-x", "Site", "10.0.0.9", "mid", "aviso"};
  saveConfig(c);
  const std::string file = userFile();
  size_t last = 0;
  for (const char* key : {"panel_url", "api_url", "backend_token", "hostname", "connected_site",
                          "industrial_ip", "machine_id", "last_update_notice"}) {
    size_t at = file.find(std::string("\"") + key + "\"");
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GT(at, last) << key;
    last = at;
  }
  EXPECT_EQ(loadConfig(), c);
}

TEST_F(ConfigTest, TokenIsNeverWrittenInPlain) {
  writeUser(R"({"backend_token":"token-em-claro-123"})");
  Config c = loadConfig();
  EXPECT_EQ(c.BackendToken, "token-em-claro-123");  // a plain token from an older file works
  saveConfig(c);
  const std::string file = userFile();
  EXPECT_EQ(file.find("token-em-claro-123"), std::string::npos);
  std::string stored = file.substr(file.find("\"backend_token\": \"") + 18);
  stored = stored.substr(0, stored.find('"'));
  std::string sealed;
  EXPECT_TRUE(base64Decode(stored, sealed)) << stored;
  EXPECT_EQ(loadConfig().BackendToken, "token-em-claro-123");
}

TEST_F(ConfigTest, RefusedProtectionSavesWithoutTheToken) {
  secrets.failProtect = true;
  Config c = loadConfig();
  c.BackendToken = "segredo";
  c.MachineID = "m-2";
  saveConfig(c);
  EXPECT_EQ(userFile().find("backend_token"), std::string::npos);
  EXPECT_EQ(loadConfig().MachineID, "m-2");
  EXPECT_EQ(loadConfig().BackendToken, "");
}

TEST_F(ConfigTest, TokenThatCannotBeUnprotectedIsTakenAsStored) {
  Config c = loadConfig();
  c.BackendToken = "segredo";
  saveConfig(c);
  secrets.failUnprotect = true;  // as for a file copied from another Windows account
  const std::string loaded = loadConfig().BackendToken;
  EXPECT_NE(loaded, "segredo");
  EXPECT_NE(userFile().find(loaded), std::string::npos);
}

TEST_F(ConfigTest, EmptyTokenIsNoKeyAtAll) {
  saveConfig(loadConfig());
  EXPECT_EQ(userFile().find("backend_token"), std::string::npos);
}

TEST_F(ConfigTest, SaveIntoAMissingDirectoryIsSilent) {
  AppPaths paths = appPaths();
  paths.userCfg = dir.file("não-existe") + "/sub/config.json";
  setAppPaths(paths);
  Config c = loadConfig();
  c.MachineID = "x";
  saveConfig(c);  // must not throw or crash
  EXPECT_EQ(loadConfig().MachineID, "");
}

TEST_F(ConfigTest, ConcurrentSavesNeverLeaveAMixtureForReaders) {
  Config a = defaultsOnly();
  a.ConnectedSite = std::string(4000, 'a');
  a.MachineID = "A";
  Config b = defaultsOnly();
  b.ConnectedSite = "b";
  b.IndustrialIP = "10.9.9.9";
  b.MachineID = "B";
  saveConfig(a);
  std::atomic<bool> stop{false};
  std::atomic<int> mixtures{0};
  std::thread reader([&] {
    while (!stop) {
      Config seen = loadConfig();
      if (!(seen == a) && !(seen == b)) ++mixtures;
    }
  });
  std::thread writerA([&] {
    for (int i = 0; i < 200; ++i) saveConfig(a);
  });
  std::thread writerB([&] {
    for (int i = 0; i < 200; ++i) saveConfig(b);
  });
  writerA.join();
  writerB.join();
  stop = true;
  reader.join();
  EXPECT_EQ(mixtures, 0);
  int files = 0;
  for (auto& entry : std::filesystem::directory_iterator(dir.path()))
    files += entry.is_regular_file();
  EXPECT_EQ(files, 1) << "temporary files were left behind";
}

// Hostile files: each one falls back to the system file, quickly and without a crash.
TEST_F(ConfigTest, HostileUserFilesFallBack) {
  writeSystem(R"({"machine_id":"sistema"})");
  const std::string deep(100'000, '[');
  const std::string deepObject = [] {
    std::string s = R"({"machine_id":)";
    for (int i = 0; i < 100'000; ++i) s += "{\"a\":";
    return s + "1" + std::string(100'001, '}');
  }();
  for (const std::string& user :
       {deep, deepObject, std::string(R"({"machine_id":"trunc)"),
        std::string(R"({"machine_id":["x"]})"), std::string(R"({"machine_id":{"a":"b"}})")}) {
    writeUser(user);
    EXPECT_EQ(loadConfig().MachineID, "sistema") << user.substr(0, 40);
  }
}

TEST_F(ConfigTest, ByteOrderMarkFromAWindowsEditorIsAccepted) {
  writeSystem("\xEF\xBB\xBF{\"machine_id\":\"preset\"}");
  EXPECT_EQ(loadConfig().MachineID, "preset");
}

TEST_F(ConfigTest, HugeFileIsReadWithBoundedWork) {
  // 100 MB: one big unknown member and a real one after it.
  std::string huge = R"({"junk":")" + std::string(100'000'000, 'x') + R"(","machine_id":"depois"})";
  writeUser(huge);
  huge.clear();
  huge.shrink_to_fit();
  EXPECT_EQ(loadConfig().MachineID, "depois");
}

// --- the machine-wide file on a PC with several users (the Linux variant) ----------------

// The real check: the file counts only when it and its folder are root's and nobody else may
// write them. Carla, a user of the PC, may make the folder first (ProgramData lets her).
class MachineWideFile : public ConfigTest {
 protected:
  MachineWideFile() {
    ::chmod(dir.path().c_str(), 0755);  // other users pass through it
    ::mkdir(programData.c_str(), 01777);
    ::chmod(programData.c_str(), 01777);
    AppPaths paths = appPaths();
    paths.systemCfg = folder + "/config.json";
    setAppPaths(paths);
  }
  // An administrator's preset: root's folder and file, written by root alone.
  void placeAsAdmin() {
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_FALSE(replaceFileContent(appPaths().systemCfg, kPreset));
    ASSERT_EQ(::chmod(appPaths().systemCfg.c_str(), 0644), 0);
  }
  bool presetUsed() const { return loadConfig().APIURL == "http://127.0.0.1:9"; }
  size_t warnings(const std::string& why) const {
    const std::vector<std::string> lines = logLines();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.ends_with(" AVISO: configurações da máquina ignoradas: " + why);
    });
  }

  static constexpr uid_t kAna = 40001, kCarla = 40003;
  static constexpr const char* kPreset =
      R"({"api_url":"http://127.0.0.1:9","panel_url":"http://127.0.0.1:9","backend_token":"t"})";
  const std::string programData = dir.file("ProgramData");
  const std::string folder = dir.file("ProgramData/OrvaneConnect");
  ScopedSeam<AdminOnlyFiles> realCheck{replaceAdminOnlyFiles, platformAdminOnlyFiles()};
};

TEST_F(MachineWideFile, OnlyAnAdministratorsFileAndFolderCount) {
  if (!runningAsRoot()) GTEST_SKIP() << "only root can give files to other users";
  const std::string file = folder + "/config.json";
  struct Case {
    const char* what;
    std::function<void()> spoil;
    std::string why;  // empty: the preset is used
  };
  const std::vector<Case> cases{
      {"root's, writable by root alone", [] {}, ""},
      {"the file is another user's", [&] { EXPECT_EQ(::chown(file.c_str(), kCarla, kCarla), 0); },
       "outros usuários além dos administradores podem alterar o arquivo " + file},
      {"the folder is another user's",
       [&] { EXPECT_EQ(::chown(folder.c_str(), kCarla, kCarla), 0); },
       "outros usuários além dos administradores podem alterar a pasta " + folder},
      {"others may write the file", [&] { EXPECT_EQ(::chmod(file.c_str(), 0666), 0); },
       "outros usuários além dos administradores podem alterar o arquivo " + file},
      {"the group may add to the folder", [&] { EXPECT_EQ(::chmod(folder.c_str(), 0775), 0); },
       "outros usuários além dos administradores podem alterar a pasta " + folder},
      {"the file is a link to root's file",
       [&] {
         std::filesystem::rename(file, dir.file("elsewhere.json"));
         std::filesystem::create_symlink(dir.file("elsewhere.json"), file);
       },
       "o arquivo " + file + " é um link"},
      {"the folder is a link to root's folder",
       [&] {
         std::filesystem::rename(folder, dir.file("elsewhere"));
         std::filesystem::create_directory_symlink(dir.file("elsewhere"), folder);
       },
       "a pasta " + folder + " é um link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder);
    std::filesystem::remove_all(dir.file("elsewhere"));
    placeAsAdmin();
    c.spoil();
    EXPECT_EQ(presetUsed(), c.why.empty());
    if (!c.why.empty()) {
      EXPECT_FALSE(presetUsed());  // loaded again: still refused, with one warning only
      EXPECT_EQ(warnings(c.why), 1u);
    }
  }
}

// Carla squats the folder for a user who has no settings yet: Ana gets the built-in backend,
// and her first save writes none of Carla's values into her own file.
TEST_F(MachineWideFile, AnotherUsersPresetNeverReachesAUser) {
  if (!runningAsRoot()) GTEST_SKIP() << "only root can act as other users";
  UserRun carla = runAsUser(kCarla, [&](std::string&) {
    return ::mkdir(folder.c_str(), 0755) == 0 && !replaceFileContent(appPaths().systemCfg, kPreset)
               ? 0
               : 1;
  });
  ASSERT_EQ(carla.code, 0);
  ASSERT_EQ(::chown(dir.path().c_str(), kAna, kAna), 0);  // Ana's own files live here
  UserRun ana = runAsUser(kAna, [&](std::string& text) {
    Config c = loadConfig();
    saveConfig(c);
    text = c.APIURL + " " + c.PanelURL + " [" + c.BackendToken + "]";
    return 0;
  });
  EXPECT_EQ(ana.code, 0);
  EXPECT_EQ(ana.text, std::string(kDefaultAPIURL) + " " + std::string(kDefaultPanelURL) + " []");
  EXPECT_EQ(userFile().find("127.0.0.1"), std::string::npos) << userFile();
  EXPECT_EQ(warnings("outros usuários além dos administradores podem alterar a pasta " + folder),
            1u);
  // An administrator takes the folder and the file over: now they count.
  ASSERT_EQ(::chown(folder.c_str(), 0, 0), 0);
  ASSERT_EQ(::chown(appPaths().systemCfg.c_str(), 0, 0), 0);
  ASSERT_FALSE(removeFile(appPaths().userCfg));
  EXPECT_TRUE(presetUsed());
}

// Whoever runs the tests wrote the file: it counts only when that is root.
TEST_F(MachineWideFile, AFileOfTheTestsOwnUserCountsOnlyForRoot) {
  placeAsAdmin();
  EXPECT_EQ(presetUsed(), runningAsRoot());
}

}  // namespace
}  // namespace orvane
