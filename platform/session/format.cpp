/*
 * Turns a session's records into bytes and back. Writer collects encoded records in raw_; asking
 * it for the bytes packs what has gathered, behind a header written once in the constructor.
 * parse() goes the other way: header, unpacking, then one record at a time through a
 * bounds-checked Cursor. Both sides carry a running frame and mouse position from record to
 * record, starting at zero, as records store differences. So the order and width of fields in
 * Writer::add and in parse() must change together.
 */
#include "format.h"

#ifndef __EMSCRIPTEN__
#include <zlib.h>
#endif

#include <algorithm>
#include <cstring>
#include <memory>

namespace pc::session {

namespace {

// Seven bits a byte, lowest first, the top bit set while more follow: 300 becomes 0xAC 0x02.
void put_varint(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out += static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
}

// Folds the sign into the lowest bit so that small moves either way stay short: 3 becomes 6 and -3
// becomes 5, one byte each, where a plain negative number would take ten.
uint64_t zigzag(int64_t v) { return static_cast<uint64_t>(v) << 1 ^ static_cast<uint64_t>(v >> 63); }
int64_t unzigzag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

void put_text(std::string& out, std::string_view s) {
    put_varint(out, s.size());
    out.append(s);
}

// Reads with every length checked against what is left and against its bound.
class Cursor {
public:
    explicit Cursor(std::string_view bytes) : bytes_(bytes) {}
    size_t at() const { return at_; }
    bool done() const { return at_ == bytes_.size(); }
    // Keeps the first reason only, and returns false so that a reader can fail and report in one
    // statement.
    bool fail(const char* why) {
        if (why_.empty()) why_ = why;
        return false;
    }
    const std::string& why() const { return why_; }

    bool byte(uint8_t* v) {
        if (at_ >= bytes_.size()) return fail("cut short");
        *v = static_cast<uint8_t>(bytes_[at_++]);
        return true;
    }
    bool varint(uint64_t* v, uint64_t max) {
        uint64_t value = 0;
        // Ten bytes at most (shifts 0 to 63), so a run of bytes with the top bit set cannot keep
        // the loop going or shift past the value's width.
        for (int shift = 0; shift < 64; shift += 7) {
            uint8_t b;
            if (!byte(&b)) return false;
            value |= uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80)) {
                if (value > max) return fail("a number out of range");
                *v = value;
                return true;
            }
        }
        return fail("a number too long");
    }
    bool raw(std::string* s, size_t n) {
        // Compared by subtraction: at_ never passes the end, so this cannot wrap, while at_ + n
        // could for a huge n.
        if (n > bytes_.size() - at_) return fail("cut short");
        s->assign(bytes_.substr(at_, n));
        at_ += n;
        return true;
    }
    bool text(std::string* s, size_t max) {
        uint64_t n;
        // The length is held to max before anything is copied; a failure in either step has
        // already left its reason.
        return varint(&n, max) && raw(s, static_cast<size_t>(n));
    }
    bool digest(Digest* d) {
        std::string s;
        if (!raw(&s, d->size())) return false;
        std::memcpy(d->data(), s.data(), d->size());
        return true;
    }

private:
    std::string_view bytes_;
    size_t at_ = 0;
    std::string why_;
};

#ifndef __EMSCRIPTEN__
// The deflated records, within the bound of a session: a stream cut short (a session whose
// editor ended before it could finish the file) gives what was flushed.
bool inflate_bounded(std::string_view in, std::string* out, std::string* why) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        *why = "cannot unpack the records";
        return false;
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    // parse() has refused anything above kMaxSessionFile by now, so the size fits zlib's narrower
    // count.
    z.avail_in = static_cast<uInt>(in.size());
    char buffer[65536];
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        out->append(buffer, sizeof buffer - z.avail_out);
        // Checked after each buffer, so a small file that unpacks to something enormous is stopped
        // at most one buffer past the bound.
        if (out->size() > kMaxSessionFile) {
            inflateEnd(&z);
            *why = "its records unpack to more than a session can hold";
            return false;
        }
        // zlib reports Z_BUF_ERROR when it can go no further; with no input left that means the
        // stream was never finished, which counts as a normal end here. Damaged data gives other
        // codes and still fails below.
        if (status == Z_BUF_ERROR && z.avail_in == 0) status = Z_STREAM_END;  // cut short: what there is
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END) {
        *why = std::string("damaged: its records do not unpack (") + (z.msg ? z.msg : "zlib") + ")";
        return false;
    }
    return true;
}
#else
// The page links no zlib: it writes its records as they are, and unpacks a deflated session's
// records itself (platform/web/sessions.js) before the program reads it.
bool inflate_bounded(std::string_view, std::string*, std::string* why) {
    *why = "deflated sessions are not played here";
    return false;
}
#endif

}  // namespace

Writer::Writer(const Header& header, Packing packing) : packing_(packing) {
    // Four bytes of magic and two of version, low byte first, put the packing byte at index 6,
    // which the fallbacks below rewrite.
    head_.append(kMagic, sizeof kMagic);
    head_ += static_cast<char>(header.version & 0xFF);
    head_ += static_cast<char>(header.version >> 8);
    head_ += static_cast<char>(packing);
    // Cut to the 64 bytes parse() accepts; a longer text would make the whole file unreadable.
    put_text(head_, header.program_version.substr(0, 64));
    put_varint(head_, header.started);
    file_ = head_;
#ifdef __EMSCRIPTEN__
    packing_ = Packing::plain;
    file_[6] = static_cast<char>(Packing::plain);
#else
    if (packing_ == Packing::deflated) {
        auto* z = new z_stream{};
        // The fastest level: a flush in the middle of editing costs well under a millisecond.
        if (deflateInit(z, 1) != Z_OK) {
            delete z;
            // Without a stream the records go out plain, and the header must say so. z_ stays
            // null, which pack() never touches when packing is plain.
            packing_ = Packing::plain;
            file_[6] = static_cast<char>(Packing::plain);
        } else {
            z_ = z;
        }
    }
#endif
}

Writer::~Writer() {
#ifndef __EMSCRIPTEN__
    if (z_) {
        deflateEnd(static_cast<z_stream*>(z_));
        delete static_cast<z_stream*>(z_);
    }
#endif
}

// Moves the waiting records into file_. A sync flush brings out everything given so far, so the
// file can be read up to here while the stream stays open; finishing closes it and later calls do
// nothing.
void Writer::pack(bool finish) {
    if (finished_) return;
    if (packing_ == Packing::plain) {
        file_ += raw_;
    }
#ifndef __EMSCRIPTEN__
    else {
        z_stream* z = static_cast<z_stream*>(z_);
        z->next_in = reinterpret_cast<Bytef*>(raw_.data());
        z->avail_in = static_cast<uInt>(raw_.size());
        char out[65536];
        int status;
        do {
            z->next_out = reinterpret_cast<Bytef*>(out);
            z->avail_out = sizeof out;
            status = deflate(z, finish ? Z_FINISH : Z_SYNC_FLUSH);
            // A full output buffer may mean more is waiting, so deflate is called again until it
            // leaves room; when finishing, also until it stops answering Z_OK.
            file_.append(out, sizeof out - z->avail_out);
        } while (z->avail_out == 0 || (finish && status == Z_OK));
    }
#endif
    packed_raw_ += raw_.size();
    raw_.clear();
    // The offset pointed into raw_, now emptied: a move already packed can no longer be replaced.
    last_move_at_ = std::string::npos;
    finished_ = finish;
}

const std::string& Writer::bytes(bool finish) {
    // Packs only when there are new records or the stream is still to be closed, so asking again
    // without news does not add another flush to the file.
    if (!raw_.empty() || (finish && !finished_)) pack(finish);
    return file_;
}

// The start of each record: kind, frames since the record before, and the read count as it is.
// After frame 100, a record at frame 103 stores 3. Frames must not go backwards: the unsigned
// difference would wrap to a number parse() refuses.
void Writer::stamp(Kind kind, uint64_t frame, uint64_t read) {
    raw_ += static_cast<char>(kind);
    put_varint(raw_, frame - frame_);
    put_varint(raw_, read);
    frame_ = frame;
}

void Writer::add(const Record& r) {
    if (r.kind == Kind::move) {
        // Taken before stamp() and the position update below, as replace_last_move() needs the
        // state from before this move to encode another in its place.
        last_move_at_ = raw_.size();
        last_move_frame_ = frame_;
        last_move_from_x_ = x_, last_move_from_y_ = y_;
        last_move_read_ = r.read;
    } else {
        // Any other record closes the last move to replacement, since cutting raw_ back to it
        // would drop this record too.
        last_move_at_ = std::string::npos;
    }
    stamp(r.kind, r.frame, r.read);
    switch (r.kind) {
        case Kind::key:
        case Kind::press:
        case Kind::release:
        case Kind::mouse_present:
        case Kind::shell:
        case Kind::changed: raw_ += static_cast<char>(r.value); break;
        case Kind::answer:
            // The question, held in y, goes before the answer; parse() reads them in this order.
            raw_ += static_cast<char>(r.y);
            raw_ += static_cast<char>(r.value);
            put_text(raw_, r.name);
            break;
        case Kind::move:
            // From 320,100 to 317,104 the differences -3 and 4 are written as 5 and 8.
            put_varint(raw_, zigzag(r.value - x_));
            put_varint(raw_, zigzag(r.y - y_));
            x_ = r.value, y_ = r.y;
            break;
        case Kind::note: put_text(raw_, r.name); break;
        case Kind::level_read:
            put_text(raw_, r.name);
            raw_ += static_cast<char>(r.value ? 1 : 0);
            // One length-prefixed text either way; the flag before it tells the reader whether it
            // is the level's bytes or the reason it could not be read.
            put_text(raw_, r.value ? r.bytes : r.text);
            break;
        case Kind::game_file:
            put_text(raw_, r.name);
            raw_ += static_cast<char>(r.value ? 1 : 0);
            if (r.value) {
                put_varint(raw_, r.size);
                raw_.append(reinterpret_cast<const char*>(r.hash.data()), r.hash.size());
            }
            break;
        case Kind::existing:
            put_text(raw_, r.name);
            raw_ += static_cast<char>(r.value ? 1 : 0);
            if (r.value) put_text(raw_, r.text);
            break;
        case Kind::save:
            put_text(raw_, r.name);
            raw_ += static_cast<char>(r.value ? 1 : 0);
            // Size and hash are written even when the flag is 0, unlike for a game file, and
            // parse() expects them in both cases.
            put_varint(raw_, r.size);
            raw_.append(reinterpret_cast<const char*>(r.hash.data()), r.hash.size());
            break;
        case Kind::end: put_varint(raw_, r.wall_ms); break;
    }
}

void Writer::add_input(Kind kind, uint64_t frame, uint64_t read, int value) {
    last_move_at_ = std::string::npos;
    stamp(kind, frame, read);
    raw_ += static_cast<char>(value);
}

void Writer::add_move(uint64_t frame, uint64_t read, int x, int y) {
    last_move_at_ = raw_.size();
    last_move_frame_ = frame_;
    last_move_from_x_ = x_, last_move_from_y_ = y_;
    last_move_read_ = read;
    stamp(Kind::move, frame, read);
    put_varint(raw_, zigzag(x - x_));
    put_varint(raw_, zigzag(y - y_));
    x_ = x, y_ = y;
}

bool Writer::last_is_move_at(uint64_t frame, uint64_t read) const {
    // frame_ is the last record's frame, which is the move's own while last_move_at_ is set.
    return last_move_at_ != std::string::npos && frame == frame_ && read == last_move_read_;
}

// Call only after last_is_move_at() said yes, as last_move_at_ must be a real offset. The old move
// is cut off and the state before it restored, so the new difference counts from there: from x
// 100, a move to 110 replaced by one to 115 stores 15, not 5.
void Writer::replace_last_move(int x, int y) {
    raw_.resize(last_move_at_);
    // Copied first, because the next lines put frame_ back and add_move() needs the move's own
    // frame.
    const uint64_t frame = frame_, read = last_move_read_;
    frame_ = last_move_frame_;
    x_ = last_move_from_x_, y_ = last_move_from_y_;
    add_move(frame, read, x, y);
}

uint64_t Session::frames() const { return records.empty() ? 0 : records.back().frame; }

bool Session::ended() const { return !records.empty() && records.back().kind == Kind::end; }

double Session::minutes() const {
    // The frames' time, or the real time when longer (a window waiting in the menu runs no
    // frames); a headless session's real time is next to nothing.
    const double of_frames = frames() / 70.0 / 60.0;
    // 4200 frames at 70 a second make one minute; an end record of 90000 ms makes 1.5, and the
    // larger counts.
    const double real = ended() ? records.back().wall_ms / 60000.0 : 0;
    return std::max(of_frames, real);
}

bool safe_name(std::string_view name) {
    // A leading separator would make the path absolute; the colon refused below rules out drive
    // letters.
    if (name.empty() || name.size() > 255 || name[0] == '\\' || name[0] == '/') return false;
    for (unsigned char c : name)
        if (c < ' ' || c > '~' || c == ':') return false;
    // A ".." that stays inside (lv\..\a.vmp) is fine, as the program's names have it.
    int depth = 0;
    size_t pos = 0;
    // Depth counts the folders entered so far: lv\..\a.vmp goes 1, 0, 1 and passes, while
    // a\..\..\b reaches -1 and is refused at once, even if later parts went down again. Both
    // separators count, and empty parts and "." change nothing.
    while (pos <= name.size()) {
        size_t end = name.find_first_of("\\/", pos);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(pos, end - pos);
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        pos = end + 1;
    }
    return true;
}

bool is_game_file(std::string_view name) {
    const size_t end = name.find_first_of("\\/");
    // A name without a folder is never a game file. Letter case is ignored, as in DOS names.
    if (end == std::string_view::npos) return false;
    std::string first(name.substr(0, end));
    for (char& c : first) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return first == "graphics" || first == "data";
}

bool parse(std::string_view bytes, Session* session, std::string* why) {
    auto refuse = [&](const std::string& what) {
        *why = what;
        return false;
    };
    if (bytes.size() > kMaxSessionFile) return refuse("larger than a session can be");
    // Six bytes cover the magic and version read directly here; everything after goes through a
    // Cursor, which checks its own lengths.
    if (bytes.size() < 6 || std::memcmp(bytes.data(), kMagic, 4) != 0) return refuse("not a session file");
    Session s;
    s.header.version = static_cast<uint16_t>(uint8_t(bytes[4]) | uint8_t(bytes[5]) << 8);
    // Checked before the rest of the header, whose layout belongs to the version.
    if (s.header.version != kFormatVersion)
        return refuse("a session of format " + std::to_string(s.header.version) +
                      ", this editor plays format " + std::to_string(kFormatVersion));
    Cursor head(bytes.substr(6));
    uint8_t packing = 0;
    if (!head.byte(&packing) || !head.text(&s.header.program_version, 64) ||
        !head.varint(&s.header.started, UINT64_MAX))
        return refuse("damaged at byte " + std::to_string(6 + head.at()) + ": " + head.why());
    std::string inflated;
    std::string_view records = bytes.substr(6 + head.at());
    if (packing == static_cast<uint8_t>(Packing::deflated)) {
        if (!inflate_bounded(records, &inflated, why)) return false;
        // Only a view: inflated is declared outside this block so that it outlives the reading
        // below.
        records = inflated;
    } else if (packing != static_cast<uint8_t>(Packing::plain)) {
        return refuse("records packed in an unknown way (" + std::to_string(packing) + ")");
    }
    Cursor in(records);
    auto damaged = [&](const std::string& what) {
        return refuse("damaged at record byte " + std::to_string(in.at()) + ": " + what);
    };
    uint64_t frame = 0;
    int x = 0, y = 0;
    // Levels of at most a few MB each and the whole file of at most kMaxSessionFile: what is
    // held in memory stays below twice the file's size.
    while (!in.done()) {
        if (!s.records.empty() && s.records.back().kind == Kind::end) return damaged("records after the end");
        Record r;
        // flag starts at 0 for each record, so kinds that read none pass the 0-or-1 check after
        // the switch.
        uint8_t kind, flag = 0;
        uint64_t delta, v;
        if (!in.byte(&kind) || !in.varint(&delta, uint64_t{1} << 40) ||
            !in.varint(&r.read, uint64_t{1} << 40))
            return damaged(in.why());
        // Any byte can be held by the enum; numbers that name no kind end in the default case.
        r.kind = static_cast<Kind>(kind);
        frame += delta;
        r.frame = frame;
        bool ok = true;
        switch (r.kind) {
            case Kind::key:
            case Kind::press:
            case Kind::release:
            case Kind::mouse_present:
            case Kind::shell:
                ok = in.byte(&flag);
                r.value = flag;
                if (ok && r.kind == Kind::shell && (flag < 1 || flag > 3))
                    return damaged("an unknown shell action");
                // Three button bits, so 0 to 7.
                if (ok && (r.kind == Kind::press || r.kind == Kind::release) && flag > 7)
                    return damaged("unknown mouse buttons");
                break;
            case Kind::move: {
                uint64_t dx, dy;
                // The bound on the encoded number keeps each step within about half a million
                // either way, so adding it to a position on the screen cannot overflow.
                ok = in.varint(&dx, 1 << 20) && in.varint(&dy, 1 << 20);
                if (!ok) break;
                x += static_cast<int>(unzigzag(dx)), y += static_cast<int>(unzigzag(dy));
                // Checked after every move, not just at the end, so the next step starts from a
                // position in range.
                if (x < 0 || x > 639 || y < 0 || y > 199) return damaged("the mouse outside the screen");
                r.value = x, r.y = y;
                break;
            }
            case Kind::note: ok = in.text(&r.name, kMaxText); break;
            case Kind::level_read:
                ok = in.text(&r.name, kMaxText) && in.byte(&flag);
                r.value = flag;
                if (ok) ok = flag ? in.text(&r.bytes, kMaxLevelBytes) : in.text(&r.text, kMaxText);
                break;
            case Kind::game_file:
                ok = in.text(&r.name, kMaxText) && in.byte(&flag);
                r.value = flag;
                if (ok && flag) ok = in.varint(&r.size, UINT64_MAX) && in.digest(&r.hash);
                if (ok && !is_game_file(r.name)) return damaged("a game file outside graphics and data");
                break;
            case Kind::existing:
                ok = in.text(&r.name, kMaxText) && in.byte(&flag);
                r.value = flag;
                if (ok && flag) ok = in.text(&r.text, kMaxText);
                break;
            case Kind::save:
                ok = in.text(&r.name, kMaxText) && in.byte(&flag) && in.varint(&r.size, UINT64_MAX) &&
                     in.digest(&r.hash);
                r.value = flag;
                break;
            case Kind::changed:
                ok = in.byte(&flag);
                r.value = flag;
                break;
            case Kind::answer: {
                uint8_t question = 0;
                ok = in.byte(&question) && in.byte(&flag) && in.text(&r.name, kMaxText);
                if (ok && (question > 2 || flag > 5)) return damaged("an unknown question or answer");
                r.y = question, r.value = flag;
                // An answer may be up to 5 and has been checked above; cleared so that the 0-or-1
                // check below does not refuse it.
                flag = 0;
                break;
            }
            case Kind::end:
                ok = in.varint(&v, UINT64_MAX);
                r.wall_ms = v;
                break;
            default: return damaged("an unknown record " + std::to_string(kind));
        }
        // Failed reads in the switch meet here, before any of the record's fields are judged; the
        // Cursor holds the reason.
        if (!ok) return damaged(in.why());
        if (flag > 1 && r.kind != Kind::key && r.kind != Kind::press && r.kind != Kind::release &&
            r.kind != Kind::shell)
            return damaged("a flag that is neither 0 nor 1");
        // Relies on the numbers in Kind: level_read, game_file, existing and save are 8 to 11 in a
        // row. A new kind placed among them would have its name checked as a file's.
        const bool file = r.kind >= Kind::level_read && r.kind <= Kind::save;
        if (file && !safe_name(r.name)) return damaged("a file name outside the game folder");
        // An existing file's record carries a second name, the one found, which must pass the same
        // test.
        if (r.kind == Kind::existing && r.value && !safe_name(r.text))
            return damaged("a file name outside the game folder");
        // Why a level could not be read is shown by the program as it was then: a few words.
        if (r.kind == Kind::level_read && !r.value &&
            (r.text.size() > 64 ||
             std::any_of(r.text.begin(), r.text.end(), [](char c) { return c < ' ' || c > '~'; })))
            return damaged("a reason that is no reason");
        s.records.push_back(std::move(r));
    }
    *session = std::move(s);
    // The caller's session is assigned only now that every record has passed; each refusal above
    // leaves it as it was.
    return true;
}

}  // namespace pc::session
