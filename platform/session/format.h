// The session file (.vrec): what a session took as input, frame by frame, and the files it read
// and wrote, so that it can be played again exactly. docs/SESSIONS.md describes the bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sha256.h"

namespace pc::session {

constexpr char kMagic[4] = {'V', 'R', 'E', 'C'};
constexpr uint16_t kFormatVersion = 1;
// Bounds a reader keeps to: a whole file, one name or text, one level's bytes.
constexpr size_t kMaxSessionFile = size_t{64} << 20;
constexpr size_t kMaxText = 4096;
constexpr size_t kMaxLevelBytes = size_t{4} << 20;

enum class Kind : uint8_t {
    key = 1,      // a key code into the keyboard buffer
    move = 2,     // the mouse moved (a change from the last position)
    press = 3,    // mouse buttons pressed
    release = 4,  // mouse buttons released
    mouse_present = 5,
    shell = 6,       // the shell did something to the level: undo, redo, save
    note = 7,        // the shell's answer to a question, as text, for the reader
    level_read = 8,  // a level file the program opened for reading: its bytes
    game_file = 9,   // a game file the program opened for reading: its hash
    existing = 10,   // whether a name matched an existing file
    save = 11,       // a file the program wrote: its bytes' hash and whether it was written
    end = 12,        // the session ended
    answer = 13,     // the designer's answer to a shell question
    changed = 14,    // whether the edited level had changed on disk when the shell looked
};

enum class Shell : uint8_t { undo = 1, redo = 2, save = 3 };

// One record. `frame` counts the starts of retrace the program saw before it; `read` how many
// times in that frame the program had looked at its input (a key test, a key read, a mouse
// request, the frame's start) before it. A replay gives each input record to the machine just
// before the program's next look at its input, as it came in the recorded session.
struct Record {
    Kind kind{};
    uint64_t frame = 0;
    uint64_t read = 0;
    int value = 0;         // key: code; move: x; press, release: bits; mouse_present: 0/1; shell: action;
                           // level_read, game_file, existing, save: 1 done (read, found, written), 0 not
    int y = 0;             // move: y; answer: the question (0 leave, 1 changed on disk, 2 recovery copy)
    std::string name;      // files: the DOS name; note: the text; level_read failed: in `text`
    std::string text;      // level_read failed: why; existing: the name found
    std::string bytes;     // level_read: the file's bytes
    uint64_t size = 0;     // game_file, save: bytes
    Digest hash{};         // game_file, save
    uint64_t wall_ms = 0;  // end: the session's length in real time
};

struct Header {
    uint16_t version = kFormatVersion;
    std::string program_version;
    uint64_t started = 0;  // Unix time
};

// How the records follow the header: as they are, or deflated (zlib), which an hour of
// pointer moves needs to stay small.
enum class Packing : uint8_t { plain = 0, deflated = 1 };

// Appends records to a session's bytes.
class Writer {
public:
    explicit Writer(const Header& header, Packing packing = Packing::deflated);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    void add(const Record& r);
    // The same for the records of input, which come every frame.
    void add_input(Kind kind, uint64_t frame, uint64_t read, int value);
    void add_move(uint64_t frame, uint64_t read, int x, int y);
    // The last record, when it is a move at the same place in the input: replaced by a later
    // move, as only where the mouse is when the program looks counts.
    bool last_is_move_at(uint64_t frame, uint64_t read) const;
    void replace_last_move(int x, int y);
    // The file as it stands: every record so far readable (a deflated stream flushed so
    // far, not yet finished); `finish` ends the stream for good.
    const std::string& bytes(bool finish = false);
    // The records' bytes so far, before packing.
    uint64_t size() const { return packed_raw_ + raw_.size(); }

private:
    void stamp(Kind kind, uint64_t frame, uint64_t read);
    void pack(bool finish);
    Packing packing_;
    std::string head_, raw_, file_;
    uint64_t packed_raw_ = 0;             // record bytes already in file_
    [[maybe_unused]] void* z_ = nullptr;  // the deflate stream, where the build has zlib
    bool finished_ = false;
    uint64_t frame_ = 0;
    int x_ = 0, y_ = 0;
    size_t last_move_at_ = std::string::npos;
    uint64_t last_move_frame_ = 0, last_move_read_ = 0;
    int last_move_from_x_ = 0, last_move_from_y_ = 0;
};

struct Session {
    Header header;
    std::vector<Record> records;
    uint64_t frames() const;  // the last record's frame
    bool ended() const;       // whether it has its end record
    double minutes() const;   // from the end record, else from the frames
};

// Reads a session's bytes; false with why (in a few words, with the offset) when they are not
// a session this program can play: a damaged or hostile file is refused, never half taken.
bool parse(std::string_view bytes, Session* session, std::string* why);

// Whether a DOS name of a session may name a file of the game folder: relative, never
// climbing above it with "..", printable ASCII.
bool safe_name(std::string_view name);
// Whether the program's file named so is one of the game's files (graphics\..., data\...)
// rather than a level.
bool is_game_file(std::string_view name);

}  // namespace pc::session
