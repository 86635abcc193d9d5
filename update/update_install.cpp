#include "update/update_install.h"

#include <algorithm>

#include "backend/session.h"
#include "base/format.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/product.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/owner_only_files.h"
#include "platform/process.h"
#include "tunnel/process_runner.h"
#include "update/installer_trust.h"
#include "update/publisher_pins.h"

namespace orvane {
namespace {

Error tooLarge() { return errorf("instalador maior que %d bytes", kMaxInstallerSize); }

// The body goes to the file in large writes, so a slow disk does not slow the transfer
// piece by piece; the file is created (or emptied) with the first piece. Nothing beyond
// kMaxInstallerSize is kept.
class InstallerFile {
 public:
  explicit InstallerFile(std::string path) : path_(std::move(path)) {}

  Error add(std::string_view piece) {
    if (written_ + pending_.size() + piece.size() > kMaxInstallerSize) return tooLarge();
    pending_ += piece;
    return pending_.size() >= kFlushSize ? flush() : Error{};
  }
  Error flush() {
    if (!created_) {
      // Do not let the file be made with the folder's rights: a temporary folder shared by
      // every user (C:\Temp) would let another user replace the installer.
      if (Error err = writeOwnerOnlyFile(path_, "")) {
        createFailed_ = true;
        return err;
      }
      created_ = true;
    }
    if (pending_.empty()) return {};
    Error err = appendToFile(path_, pending_);
    written_ += err ? 0 : pending_.size();
    pending_.clear();
    return err;
  }
  bool createFailed() const { return createFailed_; }
  std::uint64_t written() const { return written_; }

 private:
  static constexpr std::size_t kFlushSize = 1 << 20;
  std::string path_;
  std::string pending_;
  bool created_ = false;
  bool createFailed_ = false;
  std::uint64_t written_ = 0;
};

UpdateStepError failure(const UpdateFailure& shown, Error cause) { return {shown, cause}; }

// Deletes the downloaded installer unless the update got as far as its start.
class DownloadCleanup {
 public:
  explicit DownloadCleanup(std::string path) : path_(std::move(path)) {}
  ~DownloadCleanup() {
    if (!kept_) removeFile(path_);  // a failed deletion changes nothing for the user
  }
  DownloadCleanup(const DownloadCleanup&) = delete;
  DownloadCleanup& operator=(const DownloadCleanup&) = delete;
  void keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

// Well-known SIDs in icacls' form: the same on every Windows, whatever its language.
constexpr const char* kSidSystem = "*S-1-5-18";
constexpr const char* kSidAdministrators = "*S-1-5-32-544";

bool isSha256Hex(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

CheckedDownload downloadInstaller(const latestInfo& info, const std::string& setup) {
  // Do not fetch the installer over plain http: whoever sits on the way could hand us a
  // program that runs elevated. Redirects are held to https by the client.
  Result<ParsedURL> url = parseURL(info.URL);
  if (!url.ok() || url.value.scheme != "https") {
    return {
        failure(kUpdateDownloadFailed, errorf("endereço do instalador não é https: %s", info.URL)),
        {}};
  }
  DownloadCleanup cleanup(setup);
  HttpClient client = apiClientT(kInstallerDownloadLimit);
  client.httpsOnly = true;
  HttpRequest request;
  request.url = info.URL;
  InstallerFile file(setup);
  Error copyError;
  HttpRead read;
  read.maxBytes = kMaxInstallerSize;
  read.sink = [&](std::string_view piece) {
    copyError = file.add(piece);
    return copyError;
  };
  // A body that breaks off after the head is an incomplete download, not a failed request.
  read.answerDespiteBrokenBody = true;
  // The status is not looked at: an error page fails the size test below.
  Result<HttpResponse> response = httpSend(client, request, read);
  if (!response.ok() && !copyError) return {failure(kUpdateDownloadFailed, response.err), {}};
  if (!copyError) copyError = file.flush();
  if (file.createFailed()) return {failure(kUpdateCannotSave, copyError), {}};
  if (copyError) return {failure(kUpdateIncomplete, copyError), {}};
  if (response.value.truncated) return {failure(kUpdateIncomplete, tooLarge()), {}};
  if (response.value.bodyError) return {failure(kUpdateIncomplete, response.value.bodyError), {}};
  if (file.written() < kMinInstallerSize) {
    return {failure(kUpdateIncomplete, errorf("instalador com %d bytes", file.written())), {}};
  }
  // Do not run an installer that is not the maker's, of the announced version: it runs with
  // administrator rights.
  Result<TrustedInstaller> checked = checkInstaller(setup, info.Version, publisherPins());
  if (!checked.ok()) return {failure(kUpdateIncomplete, checked.err), {}};
  if (checked.value.revocationUnchecked) {
    logf("AVISO: revogação do certificado do instalador não verificada (servidor inacessível)");
  }
  cleanup.keep();
  return {std::nullopt, checked.value.sha256};
}

Result<ElevatedCmd> buildUpdateCommand(const std::string& exeName, const std::string& setup,
                                       const std::string& sha256, const std::string& copyFolder) {
  // Plain hex only: the digest goes into the command as it stands.
  if (!isSha256Hex(sha256)) return {{}, errorf("resumo SHA-256 inválido: %s", sha256)};
  Result<std::string> image = cmdQuoted(exeName);
  Result<std::string> filter = cmdQuoted("imagename eq " + exeName);
  Result<std::string> installer = cmdQuotedPath(setup);
  Result<std::string> folder = cmdQuoted(copyFolder);
  Result<std::string> copy = cmdQuoted(joinPath({copyFolder, kInstallerFileName}));
  for (const Error& err : {image.err, filter.err, installer.err, folder.err, copy.err}) {
    if (err) return {{}, err};
  }
  // The script's steps, in its order: "set n=0", then at most 30 rounds of "tasklist ... |
  // find ... || goto go" with a second's wait between them, then the installer. A flag
  // stands for the counter and the jump, so that the text holds a single "%".
  // Do not run the installer from the temporary folder: any program of the user could
  // replace it there during the prompt and the wait. It is copied into a folder that only
  // administrators may write, and the copy runs only when the system's hash of it is the
  // hash of the file this program checked.
  return elevatedCmd({
      cmdClearFlags({"gone", "waited", "locked", "same"}),
      cmdLoop(30, "gone",
              cmdPauseAfterFirst("waited") + " & " + cmdSystemTool("tasklist.exe") + " /fi " +
                  filter.value + " | " + cmdSystemTool("find.exe") + " /i " + image.value +
                  " >nul & " + cmdFlagIfFailed("gone")),
      // The folder may be left by an earlier run: md then fails and it is used as it stands.
      // Only administrators may write its parent, so no other user can have made it, or a
      // link in its place.
      format("md %s >nul 2>&1", folder.value),
      // Do not copy into a folder that every user may read: the source lies in the user's own
      // temporary folder, and a link there could make this elevated copy read a file only
      // administrators may read. Inheritance from Program Files goes, SYSTEM and the
      // Administrators get the folder and its files, by SID so that no account name depends
      // on the language of Windows. The copy waits for that to succeed; without it nothing
      // runs, as an earlier copy is deleted below and the hash of a missing file is no hash.
      format("(%s %s /inheritance:r /grant:r \"%s:(OI)(CI)F\" \"%s:(OI)(CI)F\" >nul 2>&1 & %s)",
             cmdSystemTool("icacls.exe"), folder.value, kSidSystem, kSidAdministrators,
             cmdFlagIfSucceeded("locked")),
      format("del /f /q %s >nul 2>&1", copy.value),  // an earlier run's copy is never checked
      // /y: without it the user's COPYCMD may make copy ask, and nobody answers a hidden cmd.
      format("(if defined locked copy /b /y %s %s >nul 2>&1)", installer.value, copy.value),
      format("(%s -hashfile %s SHA256 | %s /i \"%s\" >nul & %s)", cmdSystemTool("certutil.exe"),
             copy.value, cmdSystemTool("find.exe"), sha256, cmdFlagIfSucceeded("same")),
      // start /wait: cmd does not wait for a windowed program, and the copy can only be
      // removed once the installer has ended.
      format("(if defined same start \"\" /wait %s /VERYSILENT /SUPPRESSMSGBOXES /NORESTART)",
             copy.value),
      format("del /f /q %s >nul 2>&1", copy.value),
      format("rd %s >nul 2>&1", folder.value),
  });
}

std::optional<UpdateStepError> startUpdateInstall(const latestInfo& info) {
  Result<std::string> temp = temporaryDirectory();
  if (!temp.ok()) return failure(kUpdateCannotSave, temp.err);
  const std::string setup = joinPath({temp.value, kInstallerFileName});
  CheckedDownload download = downloadInstaller(info, setup);
  if (download.failed) return download.failed;
  DownloadCleanup cleanup(setup);

  Result<std::string> programFiles = processRunner().programFilesDirectory();
  if (!programFiles.ok()) return failure(kUpdateCannotPrepare, programFiles.err);
  const std::string copyFolder =
      joinPath({programFiles.value, kDisplayName, kInstallerCopyFolderName});
  // The commands go on cmd's command line, never into a script file that any program of
  // the user could rewrite before the elevated cmd.exe reads it.
  Result<ElevatedCmd> cmd =
      buildUpdateCommand(lastPathElement(mustExe()), setup, download.sha256, copyFolder);
  if (!cmd.ok()) return failure(kUpdateCannotPrepare, cmd.err);
  if (Error err = runElevatedCmd(cmd.value, false)) {
    return failure(kUpdateElevationRefused, err);
  }
  cleanup.keep();  // the elevated command copies it once this program has ended
  return std::nullopt;
}

}  // namespace orvane
