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
// The whole download, body included.
inline constexpr std::chrono::seconds kInstallerDownloadLimit{300};
inline constexpr const char* kInstallerFileName = "OrvaneConnect-Setup.exe";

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

// Downloads `info.URL` (https only, also after redirects, within 300 seconds) into `setup`,
// created or replaced, and accepts it only at full size and validly signed (by our own
// publisher once this program is signed). The file stays as written after a failure.
std::optional<UpdateStepError> downloadInstaller(const latestInfo& info, const std::string& setup);

// The wait-then-install for cmd.exe: up to 30 times, a second apart, look for a running
// process with the image `exeName`; once there is none (or after the 30th look), run `setup`
// with the installer's silent switches.
Result<ElevatedCmd> buildUpdateCommand(const std::string& exeName, const std::string& setup);

// The whole install up to the point where this program should quit: the download into the
// temporary folder, its checks, and the wait-then-install for our own image name started
// elevated without waiting for it.
std::optional<UpdateStepError> startUpdateInstall(const latestInfo& info);

}  // namespace orvane
