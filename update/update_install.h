#pragma once
// Installing a new version: the installer downloaded into the temporary folder and checked,
// then the elevated wait-then-install started, which runs the installer once this program
// has ended. What the user is shown when a step fails is decided here, in one place.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "tunnel/elevated_cmd.h"
#include "update/update.h"

namespace orvane {

// A smaller download counts as incomplete (an error page, a body cut short).
inline constexpr std::uint64_t kMinInstallerSize = 3 * 1048576;
// A larger one is refused as it comes: an installer is a few MiB, and an answer that goes on
// and on would only fill the user's disk.
inline constexpr std::uint64_t kMaxInstallerSize = 256 * 1048576;
// The whole download, body included.
inline constexpr std::chrono::seconds kInstallerDownloadLimit{300};
inline constexpr const char* kInstallerFileName = "OrvaneConnect-Setup.exe";
// The folder of the elevated command's own copy of the installer, inside the program's folder
// under Program Files ("C:\Program Files\Orvane Connect\update"), which only administrators
// may write: nobody else can change the copy between its check and its run. The elevated
// command also takes reading away from everyone else before it copies anything there.
inline constexpr const char* kInstallerCopyFolderName = "update";

// What the user is shown when an update stops before the install has started.
struct UpdateFailure {
  const char* title;
  const char* message;
};
inline constexpr UpdateFailure kUpdateDownloadFailed{
    "Falha na atualização",
    "Não foi possível baixar a atualização. Verifique sua internet e tente novamente."};
inline constexpr UpdateFailure kUpdateCannotSave{
    "Falha na atualização", "Não foi possível salvar a atualização neste computador."};
inline constexpr UpdateFailure kUpdateIncomplete{
    "Falha na atualização", "O download da atualização veio incompleto — tente de novo."};
inline constexpr UpdateFailure kUpdateCannotPrepare{
    "Falha na atualização", "Não foi possível preparar a atualização neste computador."};
inline constexpr UpdateFailure kUpdateElevationRefused{
    "Atualização cancelada",
    "A permissão do Windows (UAC) foi negada. Tente novamente quando quiser."};

// A step's failure: what the user is shown, and the cause for the log.
struct UpdateStepError {
  UpdateFailure shown;
  Error cause;
};

// A download that passed every check: the hash of the bytes that were checked.
struct CheckedDownload {
  std::optional<UpdateStepError> failed;
  std::string sha256;
};

// Downloads `info.URL` (https only, also after redirects, within 300 seconds, at most 256
// MiB) into `setup`, created or replaced with an access list for its owner only, and accepts
// it only at full size and when checkInstaller does (signed by the maker's publisher, not
// revoked, of the announced version). The file is deleted after a failure.
CheckedDownload downloadInstaller(const latestInfo& info, const std::string& setup);

// The wait-then-install for cmd.exe: up to 30 times, a second apart, look for a running
// process with the image `exeName`; once there is none (or after the 30th look), copy `setup`
// into `copyFolder` (made when missing) once that folder's access list is SYSTEM's and the
// Administrators' alone, run the copy with the installer's silent switches and wait for it,
// only when the system's SHA-256 of the copy is `sha256`, then remove copy and folder.
Result<ElevatedCmd> buildUpdateCommand(const std::string& exeName, const std::string& setup,
                                       const std::string& sha256, const std::string& copyFolder);

// The whole install up to the point where this program should quit: the download into the
// temporary folder, its checks, and the wait-then-install for our own image name started
// elevated without waiting for it. The download is deleted when a step fails; after the
// start it stays, for the elevated command to copy.
std::optional<UpdateStepError> startUpdateInstall(const latestInfo& info);

}  // namespace orvane
