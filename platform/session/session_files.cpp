// The program's files by DOS name, on record: a replay gives the levels the session read as
// they were then and checks each save against the session's, writing nothing to the folder
// until the designer takes over; a recording keeps the levels read, the game files' hashes
// and each save's.
#include "session_files.h"

#include <string>

#include "platform/dos.h"
#include "session.h"

FILE* dos_fopen(const char* name, const char* mode) {
    FILE* file = nullptr;
    const bool reading = mode[0] == 'r';
    if (reading && pc::session::replay_open(name, &file)) {
        pc::session::opened(name, mode, file);
        return file;
    }
    file = dos_fopen_folder(name, mode);
    pc::session::opened(name, mode, file);
    return file;
}

bool dos_existing_name(const char* name, char* found, size_t size) {
    bool there = false;
    if (!pc::session::replay_existing(name, &there, found, size))
        there = dos_existing_name_folder(name, found, size);
    pc::session::existing(name, there, found);
    return there;
}

int dos_write_file(const char* name, const void* const* pieces, const size_t* sizes, int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes.append(static_cast<const char*>(pieces[i]), sizes[i]);
    int written = 0;
    if (pc::session::replay_write(name, bytes, &written)) return written;
    // What the keeper reads around the write (the file it keeps a backup of) is not the
    // program's: a replay, which writes nothing, does not read it either.
    pc::session::writing(true);
    written = dos_write_file_folder(name, pieces, sizes, count);
    pc::session::writing(false);
    pc::session::wrote(name, bytes, written);
    return written;
}
