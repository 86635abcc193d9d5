// The rules that decide whether a folder that holds (or leads to) a private key can be
// used as it is, repaired or must be refused. The facts come from the platform.
#include "platform/owner_only_files.h"

#include "base/format.h"
#include "platform/folder_security.h"

namespace orvane {
namespace {

using Owner = FolderFacts::Owner;

// Nobody but us and the admins can remove or replace what is inside, nor take the folder
// over: another user who owns it must have lost the owner's rights to an "Owner Rights" entry.
bool sharedTrustedByUs(const FolderFacts& f) {
  return !f.isLink && !f.othersCanChange && (f.owner != Owner::kOtherUser || f.ownerRestricted);
}

// ... and by every other user as well: not even we can change it.
bool sharedFitForEveryone(const FolderFacts& f) {
  return sharedTrustedByUs(f) && !f.selfCanChange &&
         (f.owner == Owner::kAdmin || f.ownerRestricted);
}

bool ownerOnly(const FolderFacts& f) {
  return !f.isLink && f.owner != Owner::kOtherUser && !f.othersCanChange && !f.othersCanOpen;
}

// Why a folder is refused, for the error the user's failure screen and the log show.
Error refusal(const std::string& path, const FolderFacts& f) {
  if (f.isLink) return errorf("a pasta %s é um link", path);
  if (f.owner == Owner::kOtherUser && !f.ownerRestricted) {
    return errorf("a pasta %s pertence a outro usuário", path);
  }
  if (f.othersCanChange) return errorf("outros usuários podem alterar a pasta %s", path);
  return errorf("outros usuários podem abrir a pasta %s", path);
}

// Gives a folder we own the rights of its kind and reads it back: the system may keep
// something else (Wine keeps only what the Unix mode bits can say).
Result<FolderState> repair(const std::string& path, FolderKind kind, const FolderFacts& before,
                           bool (*usable)(const FolderFacts&)) {
  if (Error err = setFolderRights(path, kind)) return {{}, err};
  Result<std::optional<FolderFacts>> after = readFolderFacts(path);
  if (after.err) return {{}, after.err};
  if (!after.value) return {{}, errorf("a pasta %s sumiu", path)};
  if (!usable(*after.value)) return {{}, refusal(path, *after.value)};
  return {*after.value == before ? FolderState::kTrusted : FolderState::kRepaired};
}

Result<FolderState> judgeShared(const std::string& path, const FolderFacts& f) {
  if (f.isLink || (!sharedTrustedByUs(f) && f.owner != Owner::kSelf)) {
    return {{}, refusal(path, f)};
  }
  // Ours but not fit for the other users of the PC (or not even for us): give it our rights.
  if (f.owner == Owner::kSelf && !sharedFitForEveryone(f)) {
    return repair(path, FolderKind::kShared, f, sharedTrustedByUs);
  }
  return {FolderState::kTrusted};
}

Result<FolderState> judgeOwnerOnly(const std::string& path, const FolderFacts& f) {
  if (ownerOnly(f)) return {FolderState::kTrusted};
  // Do not repair a folder someone else owns: they could change it back at any time.
  if (f.isLink || f.owner != Owner::kSelf) return {{}, refusal(path, f)};
  return repair(path, FolderKind::kOwnerOnly, f, ownerOnly);
}

// Creates the folder when missing, then judges what is there (another user may have made
// it between our look and our creation).
Result<FolderState> ensureFolder(const std::string& path, FolderKind kind) {
  auto judge = kind == FolderKind::kShared ? judgeShared : judgeOwnerOnly;
  Result<std::optional<FolderFacts>> facts = readFolderFacts(path);
  if (facts.err) return {{}, facts.err};
  if (facts.value) return judge(path, *facts.value);
  if (Error err = createFolderOfKind(path, kind)) return {{}, err};
  facts = readFolderFacts(path);
  if (facts.err) return {{}, facts.err};
  if (!facts.value) return {{}, errorf("a pasta %s sumiu", path)};
  Result<FolderState> judged = judge(path, *facts.value);
  if (judged.ok()) judged.value = FolderState::kCreated;
  return judged;
}

}  // namespace

Result<FolderState> ensureSharedFolder(const std::string& path) {
  return ensureFolder(path, FolderKind::kShared);
}

Result<FolderState> ensureOwnerOnlyFolder(const std::string& path) {
  return ensureFolder(path, FolderKind::kOwnerOnly);
}

}  // namespace orvane
