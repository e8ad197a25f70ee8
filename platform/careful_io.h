// The careful file layer's own system-call helpers, shared by its reads and its writes
// (careful_files.cpp, careful_writes.cpp); not for use elsewhere.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "careful_files.h"

namespace pc::files::io {

// "what: the error's text"
std::string said(const std::string& what, int error);
// Writes the pieces whole (in one call where there are several).
bool write_pieces(int fd, const Piece* pieces, int count);
// Writes the pieces one after another, with system calls only.
bool write_pieces_now(int fd, const Piece* pieces, int count);

// A write's temporary file beside `base` in the folder `dir` (AT_FDCWD with `base` a path):
// created exclusively without following a link, locked, and taken by the end signals if they
// come before finish_temporary renames it over `name` (or removes it when !ok).
int create_temporary(int dir, const std::string& base);
bool finish_temporary(int dir, const std::string& name, bool ok);
// As create_temporary with system calls only; its name into `name` (of temp_size bytes).
int create_temporary_now(int dir, const char* base, char* name);
// Whether `name` is one of this layer's temporary files.
bool is_temporary(const std::string& name);
// Removes the temporary files of `base` in `dir` that no running process is writing.
void remove_stale_temporaries(const std::string& dir, const std::string& base);
// `mode` with the process's umask applied.
mode_t with_umask(mode_t mode);

// For the length of one write: the end signals take its temporary file with them.
class WriteSignals {
public:
    WriteSignals();
    ~WriteSignals();
    WriteSignals(const WriteSignals&) = delete;
    WriteSignals& operator=(const WriteSignals&) = delete;
};

// The end signals wait while a step must not be cut in two.
class HoldSignals {
public:
    HoldSignals();
    ~HoldSignals();
    HoldSignals(const HoldSignals&) = delete;
    HoldSignals& operator=(const HoldSignals&) = delete;

private:
    sigset_t old_;
};

// Reads at most `max` bytes of an open file; *whole says whether that was all of it.
bool read_open(int fd, size_t max, std::string& bytes, bool* whole, int* error);
// Opens a regular file only, without waiting; why naming `shown` when it cannot.
int open_regular_at(int dir, const char* name, int flags, std::string* why, const std::string& shown);

}  // namespace pc::files::io
