/*
 * Keeps a byte copy of the level as of the last step and finds edits by comparing the live memory
 * with it. record() stores the differing blocks as exclusive-or and brings the copy up to date;
 * undo() and redo() flip those blocks in the copy, then write the whole copy back over the level.
 * The pieces are borrowed pointers, so their memory must stay in place from start() until stop().
 */
#include "history.h"

#include <algorithm>
#include <cstring>

namespace keeping {

void History::start(const std::vector<Piece>& pieces) {
    stop();
    pieces_ = pieces;
    size_t total = 0;
    for (const Piece& p : pieces_) {
        starts_.push_back(total);
        total += p.size;
    }
    state_.resize(total);
    for (size_t i = 0; i < pieces_.size(); ++i)
        if (pieces_[i].size) std::memcpy(state_.data() + starts_[i], pieces_[i].data, pieces_[i].size);
    started_ = true;
}

void History::stop() {
    started_ = false;
    pieces_.clear();
    starts_.clear();
    state_.clear();
    state_.shrink_to_fit();
    undo_.clear();
    redo_.clear();
    bytes_ = 0;
    looked_ = false;
}

bool History::unchanged() const {
    for (size_t i = 0; i < pieces_.size(); ++i)
        if (pieces_[i].size && std::memcmp(state_.data() + starts_[i], pieces_[i].data, pieces_[i].size) != 0)
            return false;
    return true;
}

// For a 675-byte first piece, offset 672 gives min(32, 675 - 672) = 3. An empty piece shares its
// start with the next one; upper_bound passes both, so the later is chosen.
size_t History::block_size(uint32_t offset) const {
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), size_t{offset});
    const size_t piece = static_cast<size_t>(after - starts_.begin()) - 1;
    return std::min(kBlock, starts_[piece] + pieces_[piece].size - offset);
}

bool History::record() {
    if (!started_ || unchanged()) return false;
    Step step;
    for (size_t i = 0; i < pieces_.size(); ++i) {
        const uint8_t* now = pieces_[i].data;
        uint8_t* was = state_.data() + starts_[i];
        for (size_t at = 0; at < pieces_[i].size; at += kBlock) {
            const size_t n = std::min(kBlock, pieces_[i].size - at);
            if (std::memcmp(was + at, now + at, n) == 0) continue;
            step.offsets.push_back(static_cast<uint32_t>(starts_[i] + at));
            for (size_t k = 0; k < n; ++k) {
                step.change.push_back(static_cast<uint8_t>(was[at + k] ^ now[at + k]));
                was[at + k] = now[at + k];
            }
        }
    }
    // Redo steps apply only to the state they were undone from, which this step has just replaced.
    for (const Step& s : redo_) bytes_ -= s.bytes();
    redo_.clear();
    bytes_ += step.bytes();
    undo_.push_back(std::move(step));
    while (!undo_.empty() && (undo_.size() > limits_.max_steps || bytes_ > limits_.max_bytes)) drop_oldest();
    // True even if the new step alone exceeded the byte limit and was dropped at once; state_ has
    // still moved on.
    return true;
}

bool History::record_after(uint64_t inputs) {
    if (!started_ || (looked_ && inputs == looked_inputs_)) return false;
    looked_ = true;
    looked_inputs_ = inputs;
    return record();
}

void History::drop_oldest() {
    bytes_ -= undo_.front().bytes();
    undo_.pop_front();
}

// A byte going from 5 to 9 is kept as 12: 9 ^ 12 = 5 undoes it, 5 ^ 12 = 9 redoes it.
void History::apply(const Step& step) {
    size_t at = 0;
    for (uint32_t offset : step.offsets) {
        const size_t n = block_size(offset);
        for (size_t k = 0; k < n; ++k) state_[offset + k] ^= step.change[at + k];
        at += n;
    }
    for (size_t i = 0; i < pieces_.size(); ++i)
        if (pieces_[i].size) std::memcpy(pieces_[i].data, state_.data() + starts_[i], pieces_[i].size);
}

bool History::undo() {
    if (!started_) return false;
    // Without this, apply() would overwrite unrecorded edits with the copy.
    record();
    if (undo_.empty()) return false;
    apply(undo_.back());
    // bytes_ stays as it is, since it counts both stacks.
    redo_.push_back(std::move(undo_.back()));
    undo_.pop_back();
    return true;
}

bool History::redo() {
    if (!started_) return false;
    // A change made after an undo is a new step, and nothing is left to redo.
    if (record() || redo_.empty()) return false;
    apply(redo_.back());
    undo_.push_back(std::move(redo_.back()));
    redo_.pop_back();
    return true;
}

}  // namespace keeping
