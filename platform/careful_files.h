// The one careful way files are written and read for a designer: by the editor's save, the
// keeper's recovery copies and backups, vmptool, gamegen and the Tiled extension alike.
//
// - A write goes to an exclusive temporary file beside its target (created without following
//   links), written whole, flushed, then renamed over the target. A link at the target is
//   replaced, never followed; nothing is ever written through a link this layer did not make.
//   A folder, device, FIFO or socket at the target is refused, never replaced.
// - A folder of our own (recovery/, backups/, sessions/, tiled/, an output folder) is made or
//   entered one component at a time, held open by descriptor, and refused when it is a link or
//   not a folder, with a message naming it.
// - A read takes regular files only, never waits on a FIFO or device, and stops at a bound.
// - A removal removes only a regular file (or a link itself) in a folder held open.
//
// Paths are host paths. Where a function returns false it puts why, in a few words naming the
// file, into *why (a read leaves no bytes then).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace pc::files {

// One piece of a file written from several buffers.
struct Piece {
    const void* data;
    size_t size;
};

// How far a write is flushed before it counts as done: a level, a recovery copy or a backup
// to the disk; a picture or a generated file, which can be made again, only to the folder.
enum class Flush { disk, none };

// A file of a folder, as a listing gives it: regular files only, no links.
struct Entry {
    std::string name;
    uint64_t size = 0;
    std::time_t time = 0;  // the file's modification time
    long time_ns = 0;
};

// A folder held open: every name given to it is looked up in it and nowhere else, so a link
// planted in the place of a folder along the way cannot send a write elsewhere.
class Folder {
public:
    Folder() = default;
    ~Folder();
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // The folder the designer named (a game folder, an output folder given on a command line;
    // "" or "." is the working directory). Links in its path are the designer's own and are
    // followed. False (an invalid Folder) when it is not a folder.
    static Folder open(const std::string& path, std::string* why);

    // A folder of our own below this one: `name` is one or more components joined by '/',
    // each made when missing and refused when it is a link or not a folder. `make` false
    // only enters (a missing folder is then an invalid Folder with why "no such folder").
    Folder own(const std::string& name, std::string* why, bool make = true) const;

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // The folder's path as it was named, for messages ("backups", "game/recovery").
    const std::string& path() const { return path_; }
    // path()/name, for messages.
    std::string path_of(const std::string& name) const;

    // Writes the file `name` of this folder (no '/') whole: see the head of this file.
    bool write(const std::string& name, std::string_view bytes, std::string* why, Flush flush = Flush::disk,
               mode_t mode = 0644) const;
    bool write(const std::string& name, const Piece* pieces, int count, std::string* why,
               Flush flush = Flush::disk, mode_t mode = 0644) const;

    // Reads the regular file `name` (not a link) of at most `max` bytes whole.
    bool read(const std::string& name, size_t max, std::string* bytes, std::string* why) const;

    // For a file a listing of this folder gave as a regular file a moment ago: reads `name` (not
    // a link) whole into `bytes` when it is still a regular file of at most `max` bytes, with the
    // fewest calls that allows (open, fstat, read, close), leaving its access time as it was
    // where the file is the caller's. False, with no bytes and no message, for anything else: a
    // link, no regular file, a larger file, one that grew meanwhile, an error; Folder::read then
    // says what. Several threads may call it at once.
    bool read_listed(const char* name, size_t max, std::vector<unsigned char>& bytes) const;

    // Whether `name` is a regular file here (not a link), with its size and time.
    bool stat_file(const std::string& name, Entry* entry) const;

    // The regular files of this folder that are not links, by name; dot-files and this layer's
    // temporary files left out.
    std::vector<Entry> files() const;
    // The folders in this folder that are not links, by name; dot-folders left out.
    std::vector<std::string> folders() const;

    // Removes the file `name` of this folder: a regular file, or a link itself (never what it
    // points at), never a folder.
    bool remove(const std::string& name, std::string* why) const;

    // Renames the regular file `from` of this folder to `to` in folder `into`, never replacing
    // a file there (false when `to` exists).
    bool move(const std::string& from, const Folder& into, const std::string& to, std::string* why) const;

private:
    Folder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    std::string path_;
};

// Reads the file the designer named at `path` (links followed: opening it is the job) when it
// is a regular file of at most `max` bytes; never waits on a FIFO or device.
bool read_file(const std::string& path, size_t max, std::string* bytes, std::string* why);
// As read_file, but only the first `max` bytes of a longer file too (*whole says whether that
// was all of it).
bool read_head(const std::string& path, size_t max, std::string* bytes, bool* whole, std::string* why);

// Writes the file the designer named at `path` (an output file of a command): the folder it
// lies in is the designer's; the file itself is written as Folder::write does, so a link at
// `path` is replaced, not followed.
bool write_file(const std::string& path, std::string_view bytes, std::string* why, Flush flush = Flush::disk,
                mode_t mode = 0644);

// Replaces the existing or new file at `path` as the editor's save does: the temporary in
// the same folder takes the old file's permissions (and owner and group where it may); a file
// with other hard links, or in a folder that cannot take a new file, is rewritten in place,
// locked, its old contents put back when the rewrite fails. A read-only file is refused.
// Unlike write_file, a link at `path` is the designer's own and the file it points at is
// replaced (the link kept): this is for the levels the designer opened.
bool replace_file(const std::string& path, const Piece* pieces, int count, std::string* why);

// With system calls only, for a signal handler or an exit: writes `name` into the folders
// `folders` (made or entered as Folder::own does) below the working directory. `temp` is a
// buffer of at least temp_size(name) bytes for the temporary file's name.
size_t temp_size(const char* name);
bool write_now(const char* const* folders, int folder_count, const char* name, const Piece* pieces, int count,
               char* temp);

// `text` for a terminal or a log line: control characters (a newline, an escape) and bytes
// that are no UTF-8 shown as \n, \t, \xHH, backslashes doubled.
std::string printable(std::string_view text);

}  // namespace pc::files
