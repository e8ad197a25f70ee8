// The program's files as the game folder has them, beneath the session's hooks: dos_fopen,
// dos_existing_name and dos_write_file record and replay around these.
#pragma once

#include <cstddef>
#include <cstdio>

FILE* dos_fopen_folder(const char* name, const char* mode);
bool dos_existing_name_folder(const char* name, char* found, size_t size);
int dos_write_file_folder(const char* name, const void* const* pieces, const size_t* sizes, int count);
// What dos_file_problem() says from now on: a replayed open that failed as it did then.
void dos_file_problem_is(const char* why);
