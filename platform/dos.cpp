// Interrupts, ports, memory by segment, files by DOS names and process end.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "machine.h"
#include "memory_region.h"
#include "pc.h"

namespace pc {

namespace {

// The machine itself, display memory among it, lies in the machine's memory region when
// there is one; it is destroyed at exit like any static object.
struct PlacedMachine {
    void* place = region_take(sizeof(Machine));
    // Members initialise in declaration order, so `place` must stay above `m`. A null `place`
    // means the heap is used, and the destructor relies on the same test.
    Machine* m = place ? new (place) Machine : new Machine;
    PlacedMachine() = default;
    PlacedMachine(const PlacedMachine&) = delete;
    PlacedMachine& operator=(const PlacedMachine&) = delete;
    ~PlacedMachine() {
        if (place) {
            // Placement new has no matching delete, so the destructor is run by hand before the
            // region takes its bytes back.
            m->~Machine();
            region_give_back(place);
        } else {
            delete m;
        }
    }
};

}  // namespace

Machine& machine() {
    // Built on the first call, so other static objects may use the machine during their own
    // construction.
    static PlacedMachine placed;
    return *placed.m;
}

}  // namespace pc

using pc::machine;

// ---- interrupts ----

int int86x(int intno, REGS* inregs, REGS* outregs, SREGS* segregs) {
    // Working on a copy lets inregs and outregs be the same record. An interrupt not handled here
    // returns the registers unchanged.
    REGS r = *inregs;
    pc::Machine& m = machine();
    if (intno == 0x10) {
        if (r.h.ah == 0x00) m.vga.set_mode(r.h.al);
    } else if (intno == 0x33) {
        if (m.int33_hook) {
            // A hook replaces the built-in mouse driver entirely. It gets a null segregs when the
            // call came through int86.
            m.int33_hook(r, segregs);
        } else {
            m.mouse.service(r.x);
        }
    }
    *outregs = r;
    return r.x.ax;
}

int int86(int intno, REGS* inregs, REGS* outregs) { return int86x(intno, inregs, outregs, nullptr); }

// ---- ports ----

uint8_t inportb(uint16_t port) {
    pc::Machine& m = machine();
    if (port == 0x3DA) {
        // A read that would see the bit as the previous one did sleeps until it changes,
        // so a retrace wait costs no CPU.
        bool bit = pc::backend().retrace_now();
        // Only a repeat of the previous answer waits. The first read has nothing to compare with
        // and returns at once.
        if (m.retrace_read && bit == m.last_retrace_bit) bit = pc::backend().next_retrace_transition(bit);
        m.last_retrace_bit = bit;
        m.retrace_read = true;
        return bit ? 0x08 : 0x00;
    }
    if (port == 0x3C9) return m.vga.in_dac();
    return 0xFF;
}

void outportb(uint16_t port, uint8_t value) { machine().vga.out(port, value); }

// ---- memory by segment ----

namespace {

struct Block {
    uint8_t* base = nullptr;
    size_t size = 0;
};

Block& block(uint16_t segment) {
    // One entry for each 16-bit value, so no index can be out of range. A null base marks a
    // segment as unused.
    static Block blocks[65536];
    return blocks[segment];
}

uint16_t next_segment = 0x1000;

// Blocks come from the machine's memory region while it has room, then from the heap.
uint8_t* take_block(uint32_t bytes) {
    // A request for 0 bytes still takes one, so the block has an address of its own to be found
    // and released by.
    size_t n = bytes ? bytes : 1;
    if (void* p = pc::region_take(n)) return static_cast<uint8_t*>(p);
    return static_cast<uint8_t*>(std::calloc(n, 1));
}

void give_back_block(uint8_t* p) {
    if (!pc::region_give_back(p)) std::free(p);
}

}  // namespace

uint16_t dos_allocmem(uint32_t bytes, uint8_t** base) {
    *base = nullptr;
    uint8_t* p = take_block(bytes);
    if (!p) return 0;
    for (int tries = 0; tries < 65536; ++tries) {
        uint16_t seg = next_segment++;
        // Segment 0 is the failure result and the display has its own handle, so neither is given
        // out. The counter wraps from 65535 to 0, and 65536 tries meet each value once.
        if (seg == 0 || seg == DISPLAY_SEGMENT || block(seg).base) continue;
        // The size kept is the one asked for, so a 0-byte block reports 0 although one byte was
        // taken.
        block(seg) = Block{p, bytes};
        *base = p;
        return seg;
    }
    give_back_block(p);
    return 0;
}

void dos_freemem(uint8_t* base) {
    if (!base) return;
    // The counter is an int because a 16-bit one would wrap and never reach 65536. An address that
    // is no block's byte 0 is ignored.
    for (int seg = 1; seg < 65536; ++seg) {
        if (block(uint16_t(seg)).base == base) {
            block(uint16_t(seg)) = Block{};
            give_back_block(base);
            return;
        }
    }
}

uint8_t* segment_base(uint16_t segment) {
    if (segment == DISPLAY_SEGMENT) {
        pc::Vga& vga = machine().vga;
        // Writes through the raw pointer cannot be observed, so the whole display is marked as
        // changed beforehand.
        vga.changes.anywhere = true;
        return vga.memory.data();
    }
    return block(segment).base;
}

void display_copy(const uint8_t* from, size_t bytes) { machine().vga.copy_in(from, bytes); }

size_t segment_size(uint16_t segment) {
    if (segment == DISPLAY_SEGMENT) return DISPLAY_BYTES;
    return block(segment).size;
}

// ---- files ----

namespace {

std::string host_name(const char* name) {
    std::string path(name);
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// Find an existing path whose components match `path` case-insensitively.
std::string find_existing(const std::string& path) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) == 0) return path;
    // `found` holds the part already matched, with its trailing slash. For lv/a.vmp on a disk
    // holding LV/A.VMP it grows from empty to LV/ and then LV/A.VMP.
    std::string found = path[0] == '/' ? "/" : "";
    size_t pos = path[0] == '/' ? 1 : 0;
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty()) continue;
        std::string dir = found.empty() ? "." : found;
        std::string candidate = found + part;
        if (lstat(candidate.c_str(), &st) != 0) {
            DIR* d = opendir(dir.c_str());
            // When a folder cannot be read or nothing matches, the path goes back as given, and
            // the caller's open reports the failure.
            if (!d) return path;
            bool matched = false;
            while (dirent* e = readdir(d)) {
                if (strcasecmp(e->d_name, part.c_str()) == 0) {
                    candidate = found + e->d_name;
                    matched = true;
                    break;
                }
            }
            closedir(d);
            if (!matched) return path;
        }
        found = candidate;
        if (end < path.size()) found += '/';
    }
    return found;
}

bool write_all(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    // A write may take only part of the data, so the loop goes on from where it stopped and
    // retries after a signal.
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

FILE* dos_fopen(const char* name, const char* mode) {
    std::string path = host_name(name);
    if (mode[0] == 'r') path = find_existing(path);
    return std::fopen(path.c_str(), mode);
}

int dos_write_file(const char* name, const void* const* pieces, const size_t* sizes, int count) {
    std::string path = host_name(name);
    if (path.empty()) return 0;
    // Saving through a symbolic link replaces the file it points at and keeps the link.
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        // A link whose target does not exist cannot be resolved, so the save fails here and leaves
        // the link alone.
        if (!realpath(path.c_str(), resolved)) return 0;
        path = resolved;
    }
    bool exists = stat(path.c_str(), &st) == 0;
    // A read-only file stays as it is, even for a user whom the system would let write it.
    if (exists && (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0))
        return 0;
    mode_t mode;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives
        // a new file mode 0644.
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }

    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // For lv/a.vmp this is lv/.a.vmp.XXXXXX. Staying in the same folder keeps the rename within
    // one file system, where it replaces the old file in one step.
    std::string temp = dir + "." + base + ".XXXXXX";
    // mkstemp writes the chosen letters into `temp` itself, which the rename and unlink below
    // depend on. It creates the file with mode 0600, hence the fchmod.
    int fd = mkstemp(temp.data());
    if (fd < 0) return 0;
    bool ok = fchmod(fd, mode) == 0;
    for (int i = 0; ok && i < count; ++i) ok = write_all(fd, pieces[i], sizes[i]);
    // The data must reach the disk before the rename, or a crash could leave the name on an
    // incomplete file.
    ok = ok && fsync(fd) == 0;
    // The close stands first so that it runs even after an earlier step has failed.
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok ? 1 : 0;
}

// ---- process end ----

void dos_exit(int status) {
    // The backend shuts down while the machine still exists, since std::exit then destroys static
    // objects, the machine among them.
    pc::backend().shutdown();
    std::exit(status);
}

void dos_abort() {
    static const char message[] = "Abnormal program termination\r\n";
    ssize_t ignored = ::write(2, message, sizeof message - 1);
    (void)ignored;
    // Unlike std::exit, this runs no exit handlers or static destructors and flushes no streams,
    // which is why the message goes straight to descriptor 2.
    _exit(3);
}
