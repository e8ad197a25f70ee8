// Level files read ahead of the work done with them, on a few threads, and handed over one after
// another in their order: over a tree of small levels, most of a check's time is the system's
// opening, reading and closing of each file, which the threads do beside the checks.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "level.h"
#include "level_files.h"
#include "platform/careful_files.h"

namespace vmp {

class LevelReader {
public:
    // How the reading is shared out: `threads` readers (0: each level is read when it is asked
    // for), at most `ahead` levels read and not yet handed over, a reader taking `batch` levels
    // of one folder at a time.
    struct Shape {
        unsigned threads;
        size_t ahead;
        size_t batch;
    };
    // Fits the machine and the number of levels.
    static Shape shape_for(size_t levels);

    // Starts reading `levels`, which stay as they are while it reads.
    explicit LevelReader(const std::vector<LevelFile>& levels);
    LevelReader(const std::vector<LevelFile>& levels, Shape shape);
    ~LevelReader();
    LevelReader(const LevelReader&) = delete;
    LevelReader& operator=(const LevelReader&) = delete;

    // The bytes of the next level, levels[0] first and each once, into `bytes` as
    // read_level_file reads them: a level found in a folder's listing as a regular file of its
    // own is read with the fewest calls that allows, anything else (a postcard, a file that
    // changed since the listing, one named on the command line) as read_level_file reads it,
    // here. False, with why, when it cannot be read. A level no reader has begun is read here
    // rather than waited for.
    bool next(std::vector<UINT8>& bytes, std::string& why);

private:
    // Levels [first, end) of one folder, read by one reader in turn.
    struct Batch {
        size_t first, end;
        bool listed;  // the folder's listing gave them as regular files of their own
    };
    // Level i's place while it is read and handed over: slots_[i % ahead].
    struct Slot {
        std::atomic<size_t> claimed{0};  // i + 1 once a reader or next() has taken level i
        std::atomic<size_t> ready{0};    // i + 1 once a reader has read level i
        bool read = false;               // whether the quick read took it
        std::vector<UINT8> bytes;
    };

    void work();
    void read_batch(const Batch& batch);
    // Takes level i for the one who reads it; false when the other took it first.
    bool claim(size_t i);
    // Reads the level i taken into its slot, for next() to hand over.
    void publish(size_t i, pc::files::Folder& folder, std::string& folder_path);
    // Until a reader has read level i into `slot`.
    static void wait_for(Slot& slot, size_t i);
    // The quick read of level i in `folder` (opened for it when it is another).
    bool read_quickly(size_t i, pc::files::Folder& folder, std::string& folder_path,
                      std::vector<UINT8>& bytes);

    const std::vector<LevelFile>& levels_;
    Shape shape_;
    std::vector<Batch> batches_;
    std::unique_ptr<Slot[]> slots_;
    std::atomic<size_t> next_batch_{0};
    std::atomic<size_t> handed_{0};  // levels handed over by next()
    std::atomic<bool> stop_{false};
    // next()'s own reads: their folder, and the first level after the one handed over that it
    // may read for a reader.
    pc::files::Folder folder_;
    std::string folder_path_;
    size_t help_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace vmp
