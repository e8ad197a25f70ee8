// Emscripten starts a program with a file-creation mask of 0777, under which every file it
// creates or replaces would get no permissions at all (and could not be saved over again). A
// process on a desktop starts with 022.
#include <sys/stat.h>

namespace {

const bool usual_mask = [] {
    umask(022);
    return true;
}();

}  // namespace
