// Backups and recovery copies of levels in a game folder: `backups/NAME.YYYYMMDD-HHMMSS.vmp`
// (`backups/sub/NAME...` for a level in sub/) keeps a level as it was before a write replaced
// it (the newest ten of each level, by file time), and `recovery/NAME` holds a level's unsaved
// edits from an editor that ended without saving. A copy is never written over by another
// session's: the next session's unsaved edits of the same level go to `recovery/NAME.2`, then
// `NAME.3`, ... side by side. Everything here is written and read through
// the careful file layer: backups/ and recovery/ are folders of our own, never links.
// Paths here are host paths.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "careful_files.h"

namespace pc {

constexpr int kBackupsKept = 10;
constexpr const char* kBackupFolder = "backups";
constexpr const char* kRecoveryFolder = "recovery";
constexpr const char* kSessionFolder = "sessions";

// Whether `name` (a folder of the game folder, in any case) is one of the editor's own that
// hold copies of levels and sessions, not levels of the game.
bool is_keeping_folder(const std::string& name);

// Copies the file at `level` into `folder`/backups (and the level's folders inside `folder`),
// named after the level's name without its ".vmp" and the time now, then removes that level's
// backups beyond the newest ten. False,
// with why in *why, when the copy could not be made; a level that is not there needs none
// (true, *made empty). *made is the backup's path.
bool keep_backup(const std::string& folder, const std::string& level, std::string* made, std::string* why);

// Keeps `bytes` as a backup of the level `level_name` in the backups folder `dir`, as
// keep_backup does.
bool keep_backup_bytes(const files::Folder& dir, const std::string& level_name, const std::string& bytes,
                       std::string* made, std::string* why);

// keep_backup, saying on stderr, as `program`, why a backup could not be made; false then,
// with that reason in *why when it is given.
bool keep_backup_or_say(const char* program, const std::string& folder, const std::string& level,
                        std::string* why = nullptr);

// The backup's name of `level_name` (a file name) made at `when`; `serial` above 0 tells
// apart backups made within the same second.
std::string backup_name(const std::string& level_name, std::tm when, int serial);

struct RecoveryCopy {
    std::string name;   // the copy's name in recovery/ ('/' between folders): NAME, or NAME.2 ...
    std::time_t time;   // when it was last written
    std::string level;  // the level it belongs to: NAME
};

// The level the recovery copy `name` belongs to: `name` without a ".N" a later session's copy
// has (N from 2 on).
std::string recovery_level(const std::string& name);

// The copy name of session number `n` (1 for the first) of the level `level`.
std::string recovery_copy_name(const std::string& level, int n);

// The recovery copies in `folder`/recovery, by name: regular files only, no links, and nothing
// when recovery/ itself is a link.
std::vector<RecoveryCopy> recovery_copies(const std::string& folder);

// Moves the recovery copy `name` (in the game folder, the working directory) into backups/
// (the level's folders kept), named after its level and the copy's own time:
// `backups/NAME.YYYYMMDD-HHMMSS.unsaved.vmp`, which the trimming of a level's backups to ten
// never removes. *made is its path.
bool discard_recovery(const std::string& name, std::string* made, std::string* why);

// Why `bytes` are not a whole level as the editor loads it; empty when they are.
using LevelCheck = std::function<std::string(const std::string& bytes)>;

// In the game folder (the working directory): puts the recovery copy NAME in place of its
// level (NAME, or for NAME.2 ... the level NAME; '/' between folders), keeping the replaced
// level as a backup, and removes the copy. The
// copy is read bounded, never through a link, and must pass `whole_level`. False, with why in
// *why, when that could not be done; the level is then as it was.
bool restore_recovery(const std::string& name, const LevelCheck& whole_level, std::string* why);

}  // namespace pc
