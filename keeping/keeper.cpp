// The shell's keeper of the designer's work, for the editor's builds: it watches the level
// through the program's own globals and saves it with the program's own save function; the
// program itself knows nothing of it. It records steps for undo and redo, knows whether the
// level is unsaved, writes a recovery copy when the editor ends with unsaved work (and every
// 30 seconds while it is unsaved: recovery/NAME in the game folder, or NAME.2 ... beside a copy
// another session left; in the page the page's own store), keeps a backup before each save
// replaces the level, and knows when the level's file changed since it was loaded or saved.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "editor/VORNEDIT.h"
#include "keeping/history.h"
#include "platform/careful_files.h"
#include "platform/dos.h"
#include "platform/dos_names.h"
#include "platform/level_backups.h"
#include "platform/machine.h"
#include "platform/postcard.h"
#include "platform/postcard_picture.h"
#include "platform/shell.h"
#include "platform/work_keeper.h"

namespace {

// The recovery copy is refreshed after 30 seconds: of frames, for a machine whose time is the
// frames it runs (headless), or of real time, for a window that sleeps while nothing changes.
constexpr uint64_t kRecoveryFrames = 30 * 70;
constexpr auto kRecoveryTime = std::chrono::seconds(30);
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
#ifdef __EMSCRIPTEN__
// The page keeps recovery copies in its own store rather than among the game folder's files,
// where each file written is kept as a save (or offered as a download).
extern "C" void web_keep_recovery(const char* name, const uint8_t* bytes, size_t size);
extern "C" void web_drop_recovery(const char* name);
#endif
constexpr size_t kMaxLevelFile = size_t{1} << 20;

// Names and texts built when editing begins, so that a signal handler writes the recovery
// copy with nothing but system calls. A session never writes over a copy it did not write
// itself: its copy is the first of recovery/NAME, NAME.2, NAME.3, ... that is free when it
// first writes one.
constexpr int kRecoverySlots = 50;

struct RecoverySlot {
    std::string file;  // in the last of the target's folders
    std::string path;  // from the game folder, to look whether it is taken
    std::string said;  // what an end with unsaved work says
};

struct RecoveryTarget {
    std::vector<std::string> folders;  // recovery, then each of the level's own folders inside it
    std::vector<const char*> folder_names;
    std::string level;  // the level's name, '/' between folders
    std::vector<RecoverySlot> slots;
    mutable int slot = -1;                 // the session's own copy, once written
    std::vector<pc::files::Piece> pieces;  // the level's bytes, as the program's save writes them
    mutable std::vector<char> temporary;   // room for the temporary file's name
};

class Keeper final : public pc::WorkKeeper {
public:
    Keeper() { pc::set_work_keeper(this); }

    void video_mode(bool graphics) override {
        if (graphics && !editing_) begin();
        else if (!graphics && editing_) finish();
    }

    void frame() override {
        tell_no_backup();
        if (!editing_) return;
        const pc::MouseDriver& mouse = pc::machine().mouse;
        // A trail is one step from press to release; the level can have changed only in a
        // frame after the program took a key or a button.
        if (!((mouse.held | mouse.latched) & 1) && history_.record_after(pc::machine().input_taken))
            update_unsaved();
        ++frames_;
        refresh_recovery();
    }

    void idle() override {
        tell_no_backup();
        if (editing_) refresh_recovery();
    }

    void undo() override {
        if (!editing_) return;
        if (history_.undo()) level_bytes_changed();
        update_unsaved();
    }

    void redo() override {
        if (!editing_) return;
        if (history_.redo()) level_bytes_changed();
        update_unsaved();
    }

    bool editing() const override { return editing_; }
    // From the level itself, so a trail still being painted counts.
    bool unsaved() const override { return editing_ && level_unsaved(); }
    bool leaving_asks() const override { return unsaved(); }
    bool changed_on_disk() const override {
        if (!editing_) return false;
        std::vector<uint8_t> there;
        return read_level_file(mapname, there) && there != baseline_;
    }
    std::string level_name() const override { return editing_ ? name_ : std::string(); }
    uint32_t title_generation() const override { return generation_; }
    std::vector<uint8_t> level_bytes() const override {
        std::vector<uint8_t> bytes;
        if (editing_)
            for (const keeping::Piece& p : level_pieces()) bytes.insert(bytes.end(), p.data, p.data + p.size);
        return bytes;
    }
    bool postcard(const pc::Image& screen, std::string* name, std::vector<uint8_t>* png,
                  std::string* why) const override {
        *name = pc::postcard::share_name(level_name());
        if (const char* problem = pc::postcard::name_problem(*name)) {
            *why = "the level's name " + *name + " cannot be shared: " + problem;
            return false;
        }
        *png = pc::postcard::screen_postcard(screen, *name, level_bytes());
        if (png->empty()) *why = "the picture could not be made";
        return !png->empty();
    }

    bool save() override { return editing_ && savemap(mapname) != 0; }

    std::string whole_level_problem(const std::string& bytes) const override {
        mapinfo header{};
        if (bytes.size() < sizeof header)
            return "not a level: " + std::to_string(bytes.size()) + (bytes.size() == 1 ? " byte" : " bytes");
        std::memcpy(&header, bytes.data(), sizeof header);
        if (const char* problem = size_problem(header.bredd, header.hojd)) return problem;
        const size_t whole =
            sizeof header + static_cast<size_t>(header.bredd) * static_cast<size_t>(header.hojd);
        if (bytes.size() != whole)
            return std::to_string(bytes.size()) + " bytes, where a " + std::to_string(header.bredd) + " x " +
                   std::to_string(header.hojd) + " level has " + std::to_string(whole);
        return {};
    }

    void before_write(const char* name) override {
        if (!editing_) return;
        // A write takes the end signals itself, removes its temporary file and ends the
        // process as the signal would.
        release_end_signals();
        if (!is_level(name)) return;
        char existing[PATH_MAX];
        if (!dos_existing_name(name, existing, sizeof existing)) return;
        const std::string path = pc::dos_name_to_path(existing);
        // Saving what the file already holds replaces nothing worth a backup.
        std::vector<uint8_t> there;
        if (read_level_file(name, there) && same_as_level(there)) return;
        std::string why;
        if (!pc::keep_backup_or_say(program(), ".", path, &why)) no_backup_ = {path, why};
    }

    void after_write(const char* name, bool ok) override {
        if (!editing_) return;
        catch_end_signals();
        // A save that failed replaced nothing: only a made one is told of.
        if (ok && !no_backup_.level.empty()) backup_notice_ = no_backup_;
        no_backup_ = {};
        if (ok && is_level(name)) {
            commit();
            baseline_ = history_.state();
            drop_recovery();
            update_unsaved();
        }
    }

    void keep_recovery() override {
        if (editing_ && level_unsaved()) write_recovery();
    }

    // At a signal or the process's end while the level is still edited.
    void ending(bool in_signal) {
        if (!editing_ || !level_unsaved()) return;
        if (write_recovery()) {
            const std::string& said = target_.slots[static_cast<size_t>(target_.slot)].said;
            ssize_t ignored = ::write(2, said.data(), said.size());
            (void)ignored;
        } else if (!in_signal) {
            std::fprintf(stderr, "%s: cannot keep the unsaved edits of %s in %s/: %s\n", program(),
                         pc::files::printable(name_).c_str(), pc::kRecoveryFolder, std::strerror(errno));
        }
    }

private:
    static const char* program() { return pc::program_name(); }

    // After undo or redo: the program keeps copies of some of the level's bytes, which follow
    // as the designer's own keys would have set them, so the next frame draws the level as S
    // would save it. The hero is drawn from startX and startY, which H sets together with the
    // header's start. (The size and the tileset, which the program also copies, never change
    // while a level is edited; the enemies and their count are drawn from the header itself.)
    static void level_bytes_changed() {
        startX = static_cast<UINT16>(mapsaker.startx);
        startY = static_cast<UINT16>(mapsaker.starty);
    }

    static bool is_level(const char* name) { return name && strcasecmp(name, mapname) == 0; }

    // The level's file by its DOS name, as the program's load finds it, read bounded through
    // the careful file layer (a regular file only, never waiting on a FIFO).
    static bool read_level_file(const char* name, std::vector<uint8_t>& bytes) {
        char existing[PATH_MAX];
        if (!dos_existing_name(name, existing, sizeof existing)) return false;
        const std::string path = pc::dos_name_to_path(existing);
        std::string got, why;
        bool whole = false;
        if (!pc::files::read_head(path, kMaxLevelFile, &got, &whole, &why)) return false;
        bytes.assign(got.begin(), got.end());
        return true;
    }

    std::vector<keeping::Piece> level_pieces() const {
        std::vector<keeping::Piece> pieces{{reinterpret_cast<uint8_t*>(&mapsaker), sizeof mapsaker}};
        // As many cells as the program's save writes.
        const INT16 cells = static_cast<INT16>(kartbredd * karthojd);
        if (map && cells > 0) pieces.push_back({map, static_cast<size_t>(cells)});
        return pieces;
    }

    // Whether `bytes` are what the program's save would write of the level now.
    bool same_as_level(const std::vector<uint8_t>& bytes) const {
        size_t at = 0;
        for (const keeping::Piece& p : pieces_) {
            if (bytes.size() < at + p.size || std::memcmp(bytes.data() + at, p.data, p.size) != 0)
                return false;
            at += p.size;
        }
        return at == bytes.size();
    }

    bool level_unsaved() const { return !same_as_level(baseline_); }

    void begin() {
        editing_ = true;
        name_ = mapname;
        pieces_ = level_pieces();
        history_.start(pieces_);
        // What was loaded is what the file holds; a new level was never saved (unless a file
        // of its name holds exactly what it would save).
        if (!read_level_file(mapname, baseline_)) baseline_.clear();
        unsaved_ = !same_as_level(baseline_);
        frames_ = written_frame_ = 0;
        written_time_ = std::chrono::steady_clock::now();
        prepare_recovery();
        catch_end_signals();
        static bool exit_handler = false;
        if (!exit_handler) {
            exit_handler = true;
            std::atexit([] { the_keeper().ending(false); });
        }
        ++generation_;
    }

    // The program leaves the editing screen only to end: what is unsaved is kept.
    void finish() {
        commit();
        ending(false);
        history_.stop();
        pieces_.clear();
        baseline_.clear();
        editing_ = false;
        unsaved_ = false;
        ++generation_;
    }

    void refresh_recovery() {
        const auto now = std::chrono::steady_clock::now();
        if (frames_ - written_frame_ < kRecoveryFrames && now - written_time_ < kRecoveryTime) return;
        written_frame_ = frames_;
        written_time_ = now;
        if (level_unsaved() && !write_recovery())
            std::fprintf(stderr, "%s: cannot keep the unsaved edits of %s in %s/: %s\n", program(),
                         pc::files::printable(name_).c_str(), pc::kRecoveryFolder, std::strerror(errno));
    }

    void commit() {
        if (history_.record()) update_unsaved();
    }

    void update_unsaved() {
        const std::vector<uint8_t>& state = history_.state();
        const bool now = state != baseline_;
        if (now != unsaved_) {
            unsaved_ = now;
            ++generation_;
        }
    }

    void prepare_recovery() {
        const std::string name = pc::dos_name_to_path(mapname);
        target_ = RecoveryTarget{};
        target_.level = name;
        target_.folders.push_back(pc::kRecoveryFolder);
        size_t from = 0;
        for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', from)) {
            if (slash > from) target_.folders.push_back(name.substr(from, slash - from));
            from = slash + 1;
        }
        const std::string file = name.substr(from);
        for (const std::string& folder : target_.folders) target_.folder_names.push_back(folder.c_str());
        for (const keeping::Piece& p : pieces_) target_.pieces.push_back({p.data, p.size});
        size_t longest = 0;
        for (int n = 1; n <= kRecoverySlots; ++n) {
            RecoverySlot slot;
            slot.file = pc::recovery_copy_name(file, n);
            slot.path = std::string(pc::kRecoveryFolder) + "/" + pc::recovery_copy_name(name, n);
#ifdef __EMSCRIPTEN__
            slot.said = std::string(program()) + ": the unsaved edits of " + pc::files::printable(name_) +
                        " are kept in the page, which offers them at its next visit\n";
#else
            slot.said = std::string(program()) + ": the unsaved edits of " + pc::files::printable(name_) +
                        " are kept in " + pc::files::printable(slot.path) + "; `" +
                        pc::restore_command(pc::recovery_copy_name(name, n)) + "` brings them back\n";
#endif
            longest = std::max(longest, pc::files::temp_size(slot.file.c_str()));
            target_.slots.push_back(std::move(slot));
        }
        target_.temporary.resize(longest);
    }

#ifdef __EMSCRIPTEN__
    bool write_recovery() const {
        std::vector<uint8_t> bytes;
        for (const keeping::Piece& p : pieces_) bytes.insert(bytes.end(), p.data, p.data + p.size);
        web_keep_recovery(target_.level.c_str(), bytes.data(), bytes.size());
        return true;
    }

    void drop_recovery() const { web_drop_recovery(target_.level.c_str()); }
#else
    // After a save: the session's own copy holds nothing the level now lacks and goes; the
    // copies of other sessions of this level stay the designer's, moved into backups/ under
    // their own times.
    void drop_recovery() const {
        std::string why;
        if (target_.slot >= 0) {
            const RecoverySlot& mine = target_.slots[static_cast<size_t>(target_.slot)];
            const pc::files::Folder here = pc::files::Folder::open(".", &why);
            const size_t cut = mine.path.rfind('/');
            const pc::files::Folder dir = here.own(mine.path.substr(0, cut), &why, false);
            if (dir.valid() && dir.stat_file(mine.file, nullptr)) dir.remove(mine.file, &why);
            // Its place may be another session's by the next write.
            target_.slot = -1;
        }
        for (const pc::RecoveryCopy& copy : pc::recovery_copies(".")) {
            if (strcasecmp(copy.level.c_str(), target_.level.c_str()) != 0) continue;
            std::string made;
            if (pc::discard_recovery(copy.name, &made, &why))
                std::fprintf(stderr, "%s: the unsaved edits of %s from an earlier session are kept in %s\n",
                             program(), pc::files::printable(copy.name).c_str(),
                             pc::files::printable(made).c_str());
            else
                std::fprintf(stderr, "%s: %s stays: %s\n", program(), pc::files::printable(copy.name).c_str(),
                             pc::files::printable(why).c_str());
        }
    }

    // The level as the program's save would write it, through the careful file layer with
    // system calls only (it may run in a signal handler): recovery/ and the level's folders in
    // it are folders of our own, never links. The first write takes the first free slot.
    bool write_recovery() const {
        if (target_.slot < 0) {
            // A link planted at a copy's name is no copy: the write replaces it, never follows it.
            for (size_t i = 0; i < target_.slots.size() && target_.slot < 0; ++i) {
                struct stat st;
                const bool there = ::lstat(target_.slots[i].path.c_str(), &st) == 0;
                if ((!there && errno == ENOENT) || (there && S_ISLNK(st.st_mode)))
                    target_.slot = static_cast<int>(i);
            }
            if (target_.slot < 0) {
                errno = EEXIST;
                return false;
            }
        }
        const RecoverySlot& mine = target_.slots[static_cast<size_t>(target_.slot)];
        return pc::files::write_now(
            target_.folder_names.data(), static_cast<int>(target_.folder_names.size()), mine.file.c_str(),
            target_.pieces.data(), static_cast<int>(target_.pieces.size()), target_.temporary.data());
    }
#endif

    static void on_end_signal(int sig) {
        const int saved = errno;
        the_keeper().ending(true);
        errno = saved;
        signal(sig, SIG_DFL);
        raise(sig);
    }

    // Only where nobody else handles them.
    static void catch_end_signals() {
        for (int sig : kEndSignals) {
            struct sigaction was {};
            if (sigaction(sig, nullptr, &was) != 0 || (was.sa_flags & SA_SIGINFO) ||
                was.sa_handler != SIG_DFL)
                continue;
            struct sigaction ours {};
            ours.sa_handler = on_end_signal;
            sigfillset(&ours.sa_mask);
            ours.sa_flags = SA_RESTART;
            sigaction(sig, &ours, nullptr);
        }
    }

    static void release_end_signals() {
        for (int sig : kEndSignals) {
            struct sigaction was {};
            if (sigaction(sig, nullptr, &was) == 0 && !(was.sa_flags & SA_SIGINFO) &&
                was.sa_handler == on_end_signal)
                signal(sig, SIG_DFL);
        }
    }

    // A save that replaced a level without keeping a backup of it, told where the designer
    // looks (the window's message box) once the save is made: at the next frame or, while the
    // program waits for a key (its "map saved"), at once.
    void tell_no_backup() {
        if (backup_notice_.level.empty()) return;
        const NoBackup told = std::exchange(backup_notice_, {});
        pc::backend().notice("No backup kept",
                             pc::files::printable(told.level) +
                                 " is saved, but no backup of the level it replaced was kept (" +
                                 pc::files::printable(told.why) + ").");
    }

    static Keeper& the_keeper();

    bool editing_ = false;
    bool unsaved_ = false;
    uint32_t generation_ = 1;
    std::string name_;
    std::vector<keeping::Piece> pieces_;
    keeping::History history_;
    std::vector<uint8_t> baseline_;
    uint64_t frames_ = 0, written_frame_ = 0;
    std::chrono::steady_clock::time_point written_time_;
    RecoveryTarget target_;
    // A level about to be replaced without a backup, and why; told once its save is made.
    struct NoBackup {
        std::string level, why;
    };
    NoBackup no_backup_, backup_notice_;
};

Keeper keeper;

Keeper& Keeper::the_keeper() { return keeper; }

}  // namespace
