// Reading a file whole, for files named by maps and command lines that may be anything: only a
// regular file is opened, and nothing past a stated size is read (the careful file layer's read).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace tiled {

namespace fs = std::filesystem;

// The bytes of `file` into `bytes`. False, with `why` naming the path, for a file that cannot be
// opened, a folder, a device, FIFO or socket, or a file of more than `limit` bytes.
bool read_file(const fs::path& file, size_t limit, std::string& bytes, std::string& why);

}  // namespace tiled
