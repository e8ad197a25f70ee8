// The steps of one level's editing, to take back and bring back. The level is a few pieces
// of memory of fixed sizes (the header and the grid); a step keeps only the blocks it
// changed, as the exclusive-or of before and after, so one record serves undo and redo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace keeping {

struct Piece {
    uint8_t* data;
    size_t size;
};

class History {
public:
    // A step changing every byte of the largest level (32,767 cells and the 675-byte
    // header) takes about 38 KB here, so 1,000 of the largest steps fit in the byte limit;
    // everyday steps (a trail, a hero move, an enemy) take a few hundred bytes at most.
    struct Limits {
        size_t max_steps = 10000;
        size_t max_bytes = size_t{48} << 20;
    };
    static constexpr size_t kBlock = 32;

    History() = default;
    explicit History(Limits limits) : limits_(limits) {}

    // Starts over on the level in `pieces`, as it is now; no steps.
    void start(const std::vector<Piece>& pieces);
    void stop();
    bool started() const { return started_; }

    // Whether the level is as the last step left it.
    bool unchanged() const;
    // Records the changes since the last step as a new one (dropping what could be redone);
    // false when there were none.
    bool record();
    // As record(), but looks at the level only when `inputs` moved since the last look (or
    // the start): the caller's count of what could have changed the level, such as the keys
    // and buttons the program took. Most frames take none, and comparing the largest level
    // would cost each of them about a twelfth of its time.
    bool record_after(uint64_t inputs);
    // Puts the level back as it was before the last step, or after the last step undone;
    // false when there is none. Changes not yet recorded are recorded first.
    bool undo();
    bool redo();

    // The level's bytes as the last step (or undo, redo) left them, the pieces in turn.
    const std::vector<uint8_t>& state() const { return state_; }
    size_t undo_steps() const { return undo_.size(); }
    size_t redo_steps() const { return redo_.size(); }
    size_t bytes() const { return bytes_; }

private:
    struct Step {
        std::vector<uint32_t> offsets;  // of the changed blocks in state_
        std::vector<uint8_t> change;    // before ^ after, block after block
        size_t bytes() const { return sizeof(Step) + offsets.size() * sizeof(uint32_t) + change.size(); }
    };

    // The length of the block at `offset` (blocks end where their piece ends).
    size_t block_size(uint32_t offset) const;
    // Applies a step's change to state_ and to the level.
    void apply(const Step& step);
    void drop_oldest();

    Limits limits_;
    bool started_ = false;
    std::vector<Piece> pieces_;
    std::vector<size_t> starts_;  // each piece's offset in state_
    std::vector<uint8_t> state_;
    std::deque<Step> undo_, redo_;
    size_t bytes_ = 0;
    bool looked_ = false;  // whether record_after has looked since the start, at looked_inputs_
    uint64_t looked_inputs_ = 0;
};

}  // namespace keeping
