#include "update/update_install.h"

#include "backend/session.h"
#include "base/format.h"
#include "core/paths.h"
#include "platform/files.h"
#include "platform/http.h"
#include "tunnel/process_runner.h"
#include "update/installer_trust.h"

namespace orvane {
namespace {

// The body goes to the file in large writes, so a slow disk does not slow the transfer
// piece by piece; the file is created (or emptied) with the first piece.
class InstallerFile {
 public:
  explicit InstallerFile(std::string path) : path_(std::move(path)) {}

  Error add(std::string_view piece) {
    pending_ += piece;
    return pending_.size() >= kFlushSize ? flush() : Error{};
  }
  Error flush() {
    if (!created_) {
      if (Error err = replaceFileContent(path_, "")) {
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

}  // namespace

std::optional<UpdateStepError> downloadInstaller(const latestInfo& info, const std::string& setup) {
  // Do not fetch the installer over plain http: whoever sits on the way could hand us a
  // program that runs elevated. Redirects are held to https by the client.
  Result<ParsedURL> url = parseURL(info.URL);
  if (!url.ok() || url.value.scheme != "https") {
    return failure(kUpdateDownloadFailed,
                   errorf("endereço do instalador não é https: %s", info.URL));
  }
  HttpClient client = apiClientT(kInstallerDownloadLimit);
  client.httpsOnly = true;
  HttpRequest request;
  request.url = info.URL;
  InstallerFile file(setup);
  Error copyError;
  HttpRead read;
  read.sink = [&](std::string_view piece) {
    copyError = file.add(piece);
    return copyError;
  };
  // A body that breaks off after the head is an incomplete download, not a failed request.
  read.answerDespiteBrokenBody = true;
  // The status is not looked at: an error page fails the size test below.
  Result<HttpResponse> response = httpSend(client, request, read);
  if (!response.ok() && !copyError) return failure(kUpdateDownloadFailed, response.err);
  if (!copyError) copyError = file.flush();
  if (file.createFailed()) return failure(kUpdateCannotSave, copyError);
  if (copyError) return failure(kUpdateIncomplete, copyError);
  if (response.value.bodyError) return failure(kUpdateIncomplete, response.value.bodyError);
  if (file.written() < kMinInstallerSize) {
    return failure(kUpdateIncomplete, errorf("instalador com %d bytes", file.written()));
  }
  // Do not run an installer that is not validly signed: it runs with administrator rights.
  if (Error err = verifyInstallerSignature(setup, mustExe())) {
    return failure(kUpdateIncomplete, err);
  }
  return std::nullopt;
}

Result<ElevatedCmd> buildUpdateCommand(const std::string& exeName, const std::string& setup) {
  Result<std::string> image = cmdQuoted(exeName);
  Result<std::string> filter = cmdQuoted("imagename eq " + exeName);
  Result<std::string> installer = cmdQuotedPath(setup);
  for (const Error& err : {image.err, filter.err, installer.err}) {
    if (err) return {{}, err};
  }
  // The script's steps, in its order: "set n=0", then at most 30 rounds of "tasklist ... |
  // find ... || goto go" with a second's wait between them, then the installer. A flag
  // stands for the counter and the jump, so that the text holds a single "%".
  return elevatedCmd({
      cmdClearFlags({"gone", "waited"}),
      cmdLoop(30, "gone",
              cmdPauseAfterFirst("waited") + " & " + cmdSystemTool("tasklist.exe") + " /fi " +
                  filter.value + " | " + cmdSystemTool("find.exe") + " /i " + image.value +
                  " >nul & " + cmdFlagIfFailed("gone")),
      installer.value + " /VERYSILENT /SUPPRESSMSGBOXES /NORESTART",
  });
}

std::optional<UpdateStepError> startUpdateInstall(const latestInfo& info) {
  Result<std::string> temp = temporaryDirectory();
  if (!temp.ok()) return failure(kUpdateCannotSave, temp.err);
  const std::string setup = joinPath({temp.value, kInstallerFileName});
  if (std::optional<UpdateStepError> failed = downloadInstaller(info, setup)) return failed;

  // The commands go on cmd's command line, never into a script file that any program of
  // the user could rewrite before the elevated cmd.exe reads it.
  Result<ElevatedCmd> cmd = buildUpdateCommand(lastPathElement(mustExe()), setup);
  if (!cmd.ok()) return failure(kUpdateCannotPrepare, cmd.err);
  if (Error err = runElevatedCmd(cmd.value, false)) {
    return failure(kUpdateElevationRefused, err);
  }
  return std::nullopt;
}

}  // namespace orvane
