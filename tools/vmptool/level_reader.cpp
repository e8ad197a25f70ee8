#include "level_reader.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <system_error>

#include "platform/postcard.h"

namespace vmp {

namespace {

// A few readers are enough to keep ahead of the checks: the system's reading of small files
// gains little from more, and the machine is mostly doing other work besides.
constexpr unsigned kMostThreads = 4;
// Fewer levels than this are read as they are asked for: starting the threads, and their first
// levels while they get going, cost about what they gain below it (measured on a shared machine
// of 15 cores: at 400 levels they gain nothing, at 600 a tenth).
constexpr size_t kLevelsForThreads = 500;

// How long next() waits awake for a level a reader is reading before it sleeps.
constexpr std::chrono::microseconds kSpin{50};

void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// The folder part of `path` ("/" for a file at the root).
std::string_view folder_part(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

LevelReader::Shape LevelReader::shape_for(size_t levels) {
    // With one core a reader only takes turns with the checks.
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned threads = levels < kLevelsForThreads || cores < 2 ? 0 : std::min(cores - 1, kMostThreads);
    return {threads, 512, 32};
}

LevelReader::LevelReader(const std::vector<LevelFile>& levels)
    : LevelReader(levels, shape_for(levels.size())) {}

LevelReader::LevelReader(const std::vector<LevelFile>& levels, Shape shape) : levels_(levels), shape_(shape) {
    shape_.batch = std::max<size_t>(shape_.batch, 1);
    shape_.ahead = std::max<size_t>(shape_.ahead, 1);
    slots_ = std::make_unique<Slot[]>(shape_.ahead);
    if (shape_.threads == 0) return;
    // Batches of the levels of one folder that come one after another.
    std::string_view folder;
    for (size_t i = 0; i < levels.size(); ++i) {
        const std::string_view here = folder_part(levels[i].path);
        const bool listed = levels[i].listed;
        if (batches_.empty() || !listed || !batches_.back().listed || here != folder ||
            batches_.back().end - batches_.back().first >= shape_.batch)
            batches_.push_back({i, i, listed});
        batches_.back().end = i + 1;
        folder = here;
    }
    try {
        for (unsigned t = 0; t < shape_.threads && t < batches_.size(); ++t)
            threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // No more threads: those started read all the same, and next() reads what none has.
    }
}

LevelReader::~LevelReader() {
    // Readers waiting for room wake to a change of handed_, and stop.
    stop_.store(true);
    handed_.store(levels_.size() + shape_.ahead);
    handed_.notify_all();
    for (std::thread& t : threads_) t.join();
}

bool LevelReader::claim(size_t i) {
    Slot& slot = slots_[i % shape_.ahead];
    // Before level i is taken the slot holds the claim on a level before it. A claim on level
    // i or one after it means level i was taken: a reader that was slow to come to it finds the
    // slot holding a later level then.
    size_t before = slot.claimed.load(std::memory_order_acquire);
    return before < i + 1 && slot.claimed.compare_exchange_strong(before, i + 1, std::memory_order_acq_rel);
}

bool LevelReader::read_quickly(size_t i, pc::files::Folder& folder, std::string& folder_path,
                               std::vector<UINT8>& bytes) {
    const LevelFile& level = levels_[i];
    if (!level.listed) return false;
    const std::string_view here = folder_part(level.path);
    if (!folder.valid() || here != folder_path) {
        folder_path = here;
        std::string why;
        folder = pc::files::Folder::open(folder_path, &why);
    }
    const size_t name_at = level.path.rfind('/') + 1;
    return folder.valid() && folder.read_listed(level.path.c_str() + name_at, kMaxLevelBytes, bytes);
}

void LevelReader::work() {
    for (;;) {
        const size_t b = next_batch_.fetch_add(1);
        if (b >= batches_.size() || stop_.load()) return;
        read_batch(batches_[b]);
    }
}

void LevelReader::read_batch(const Batch& batch) {
    pc::files::Folder folder;
    std::string folder_path;
    for (size_t i = batch.first; i < batch.end && !stop_.load(std::memory_order_relaxed); ++i) {
        // Room for it: the level `ahead` before it has been handed over. next() says so only
        // every few levels, so that a reader ahead sleeps and wakes a few times, not once a level.
        for (size_t handed = handed_.load(std::memory_order_acquire); i >= handed + shape_.ahead;
             handed = handed_.load(std::memory_order_acquire)) {
            if (stop_.load()) return;
            handed_.wait(handed);
        }
        // What the end does to wake the readers makes room for levels whose slots others may be
        // filling: none is begun then.
        if (stop_.load()) return;
        if (claim(i)) publish(i, folder, folder_path);  // else next() came to it first
    }
}

void LevelReader::publish(size_t i, pc::files::Folder& folder, std::string& folder_path) {
    Slot& slot = slots_[i % shape_.ahead];
    slot.read = read_quickly(i, folder, folder_path, slot.bytes);
    slot.ready.store(i + 1, std::memory_order_release);
    slot.ready.notify_one();
}

void LevelReader::wait_for(Slot& slot, size_t i) {
    // A reader that took the level is reading it now: the wait is mostly shorter than going to
    // sleep and being woken would be, and is spent awake.
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (unsigned spins = 1; slot.ready.load(std::memory_order_acquire) != i + 1; ++spins) {
        relax();
        if (spins % 64 == 0 && std::chrono::steady_clock::now() > until) break;
    }
    for (size_t ready = slot.ready.load(std::memory_order_acquire); ready != i + 1;
         ready = slot.ready.load(std::memory_order_acquire))
        slot.ready.wait(ready);
}

bool LevelReader::next(std::vector<UINT8>& bytes, std::string& why) {
    const size_t i = handed_.load(std::memory_order_relaxed);
    const LevelFile& level = levels_[i];
    Slot& slot = slots_[i % shape_.ahead];
    bool read;
    if (claim(i)) {
        // No reader has begun it: reading it here is sooner than waiting.
        read = read_quickly(i, folder_, folder_path_, bytes);
    } else {
        // A reader is reading it: meanwhile the levels after it that no reader has begun are read
        // here, as a reader would, rather than waited through.
        for (help_ = std::max(help_, i + 1); slot.ready.load(std::memory_order_acquire) != i + 1 &&
                                             help_ < std::min(levels_.size(), i + shape_.ahead);
             ++help_)
            if (claim(help_)) publish(help_, folder_, folder_path_);
        wait_for(slot, i);
        read = slot.read;
        if (read) bytes.swap(slot.bytes);
    }
    // The slot is free for the level `ahead` after this one.
    handed_.store(i + 1, std::memory_order_release);
    if (!threads_.empty() && (i + 1) % std::max<size_t>(shape_.ahead / 4, 1) == 0) handed_.notify_all();
    // A postcard is a level too, as read_level_file takes it out.
    if (read && pc::postcard::is_png(bytes.data(), bytes.size())) read = false;
    return read || read_level_file(level.path, bytes, why);
}

}  // namespace vmp
