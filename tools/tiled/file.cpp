/*
 * Passes whole-file reads to the careful file layer, which gets the caller's own strings and
 * limit.
 */
#include "file.h"

#include "platform/careful_files.h"

namespace tiled {

bool read_file(const fs::path& file, size_t limit, std::string& bytes, std::string& why) {
    return pc::files::read_file(file.string(), limit, &bytes, &why);
}

}  // namespace tiled
