#include "platform/sdl/x_output.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11) && defined(VORN_X11) && defined(VORN_X_OUTPUT)
#define VORN_HAS_X_OUTPUT 1
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <thread>
#endif

namespace sdl {

#if defined(VORN_HAS_X_OUTPUT)

namespace {

// The connection the output uses, and whether the server refused a request on it. Xlib has
// one error handler for every connection: ours takes the errors of our connection and passes
// on the rest.
Display* own_display = nullptr;
bool refused = false;
int (*previous_handler)(Display*, XErrorEvent*) = nullptr;

int on_x_error(Display* display, XErrorEvent* e) {
    if (display == own_display) {
        refused = true;
        return 0;
    }
    return previous_handler ? previous_handler(display, e) : 0;
}

// A segment set aside for the first image, made on a thread while the window system starts.
// One the process ends without using (no display, another way for the pixels) goes with it.
struct Prepared {
    std::thread maker;
    size_t bytes = 0;
    int id = -1;
    void* at = nullptr;
    Prepared() = default;
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
    ~Prepared() { let_go(); }
    void let_go() {
        if (maker.joinable()) maker.join();
        if (at) shmdt(at);
        at = nullptr;
        id = -1;
        bytes = 0;
    }
};
Prepared prepared;

// The prepared segment, once made: false when there is none (or it could not be made).
bool take_prepared(int* id, void** at, size_t* bytes) {
    if (prepared.maker.joinable()) prepared.maker.join();
    if (!prepared.at) return false;
    *id = prepared.id;
    *at = prepared.at;
    *bytes = prepared.bytes;
    prepared.at = nullptr;
    prepared.id = -1;
    return true;
}

}  // namespace

void XOutput::prepare(size_t bytes) {
    if (prepared.maker.joinable() || prepared.at || bytes == 0) return;
    prepared.bytes = bytes;
    prepared.maker = std::thread([bytes] {
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0) return;
        void* at = shmat(id, nullptr, 0);
        if (reinterpret_cast<intptr_t>(at) == -1) {
            shmctl(id, IPC_RMID, nullptr);
            return;
        }
        // Marked for removal at once, so that it goes with the process however that ends; the
        // system still lets the X server attach it while we hold it.
        shmctl(id, IPC_RMID, nullptr);
        const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        auto* bytes_at = static_cast<volatile char*>(at);
        for (size_t i = 0; i < bytes; i += page) bytes_at[i] = 0;
        prepared.id = id;
        prepared.at = at;
    });
}

void XOutput::discard_prepared() { prepared.let_go(); }

struct XOutput::State {
    Display* d = nullptr;
    Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    int completion = 0;   // the event type of a sending's completion
    int outstanding = 0;  // sendings whose completion has not been read

    XShmSegmentInfo shm{};
    XImage* image = nullptr;
    int w = 0, h = 0, fx = 1, fy = 1;

    // The server's enlargement: the image put into a pixmap of its size, drawn from there into
    // the window through a picture scaled by fx, fy with the nearest pixel.
    bool render = false;
    Pixmap pixmap = 0;
    Picture source = 0, target = 0;

    void free_image() {
        if (source) XRenderFreePicture(d, source);
        if (pixmap) XFreePixmap(d, pixmap);
        source = 0;
        pixmap = 0;
        if (!image) return;
        XShmDetach(d, &shm);
        XSync(d, False);       // detached on the server's side before the memory goes
        XDestroyImage(image);  // the XImage only: its data is the segment's
        shmdt(shm.shmaddr);
        image = nullptr;
        shm = XShmSegmentInfo{};
        w = h = 0;
    }

    bool make_image(int nw, int nh, int nfx, int nfy) {
        free_image();
        image = XShmCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &shm,
                                static_cast<unsigned>(nw), static_cast<unsigned>(nh));
        if (!image) return false;
        // The scaler's 0xAARRGGBB as they are, the alpha byte ignored.
        if (image->bits_per_pixel != 32 || image->byte_order != LSBFirst || image->bytes_per_line % 4) {
            XDestroyImage(image);
            image = nullptr;
            return false;
        }
        const size_t size = static_cast<size_t>(image->bytes_per_line) * nh;
        void* at = nullptr;
        size_t have = 0;
        if (take_prepared(&shm.shmid, &at, &have) && have < size) {
            shmdt(at);
            shmctl(shm.shmid, IPC_RMID, nullptr);
            at = nullptr;
        }
        if (!at) {
            shm.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
            if (shm.shmid < 0) {
                XDestroyImage(image);
                image = nullptr;
                return false;
            }
            at = shmat(shm.shmid, nullptr, 0);
            if (reinterpret_cast<intptr_t>(at) == -1) {
                shmctl(shm.shmid, IPC_RMID, nullptr);
                XDestroyImage(image);
                image = nullptr;
                return false;
            }
        }
        shm.shmaddr = image->data = static_cast<char*>(at);
        shm.readOnly = True;
        XShmAttach(d, &shm);
        XSync(d, False);  // attached (or refused: a server elsewhere) before the segment is marked
        shmctl(shm.shmid, IPC_RMID, nullptr);  // gone once both sides detach
        w = nw;
        h = nh;
        fx = nfx;
        fy = nfy;
        if (refused) return false;
        if (render && (fx > 1 || fy > 1)) {
            pixmap = XCreatePixmap(d, window, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                   static_cast<unsigned>(depth));
            source = XRenderCreatePicture(d, pixmap, XRenderFindVisualFormat(d, visual), 0, nullptr);
            XTransform t{};  // window to image: x / fx, y / fy
            t.matrix[0][0] = XDoubleToFixed(1.0 / fx);
            t.matrix[1][1] = XDoubleToFixed(1.0 / fy);
            t.matrix[2][2] = XDoubleToFixed(1.0);
            XRenderSetPictureTransform(d, source, &t);
            XRenderSetPictureFilter(d, source, FilterNearest, nullptr, 0);
        }
        return true;
    }

    // Every sending's completion read: the server is done with the image.
    void wait_completions() {
        XEvent e;
        while (outstanding > 0 && XCheckTypedEvent(d, completion, &e)) --outstanding;
        if (outstanding <= 0) return;
        // Not arrived yet (or never to come, for a request the server refused): once the
        // server has answered this, it has read whatever was sent before.
        XSync(d, False);
        while (XCheckTypedEvent(d, completion, &e)) {
        }
        outstanding = 0;
    }
};

XOutput::XOutput() = default;

XOutput::~XOutput() { stop(); }

bool XOutput::started() const { return s_ != nullptr; }

bool XOutput::scales() const { return s_ && s_->render; }

bool XOutput::start(SDL_Window* window, bool server_scale) {
    stop();
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return false;
    Display* sdl_display = wm.info.x11.display;
    auto s = std::make_unique<State>();
    s->window = wm.info.x11.window;
    XWindowAttributes a;
    if (!XGetWindowAttributes(sdl_display, s->window, &a) || a.depth != 24 || !a.visual ||
        a.visual->red_mask != 0xFF0000 || a.visual->green_mask != 0xFF00 || a.visual->blue_mask != 0xFF)
        return false;
    s->depth = a.depth;
    s->d = XOpenDisplay(DisplayString(sdl_display));
    if (!s->d) return false;
    // The window's visual as this connection knows it.
    XVisualInfo want{};
    want.visualid = XVisualIDFromVisual(a.visual);
    int found = 0;
    XVisualInfo* info = XGetVisualInfo(s->d, VisualIDMask, &want, &found);
    if (info && found > 0) s->visual = info[0].visual;
    if (info) XFree(info);
    if (!s->visual || !XShmQueryExtension(s->d)) {
        XCloseDisplay(s->d);
        return false;
    }
    own_display = s->d;
    refused = false;
    int (*current)(Display*, XErrorEvent*) = XSetErrorHandler(on_x_error);
    if (current != on_x_error) previous_handler = current;
    s->completion = XShmGetEventBase(s->d) + ShmCompletion;
    int render_events = 0, render_errors = 0;
    s->render = server_scale && XRenderQueryExtension(s->d, &render_events, &render_errors);
    XRenderPictFormat* format = s->render ? XRenderFindVisualFormat(s->d, s->visual) : nullptr;
    s->render = format != nullptr;
    if (s->render) s->target = XRenderCreatePicture(s->d, s->window, format, 0, nullptr);
    XGCValues v{};
    v.graphics_exposures = False;
    v.foreground = 0;
    s->gc = XCreateGC(s->d, s->window, GCGraphicsExposures | GCForeground, &v);
    s_ = std::move(s);
    return true;
}

void XOutput::stop() {
    if (!s_) return;
    s_->wait_completions();
    s_->free_image();
    if (s_->target) XRenderFreePicture(s_->d, s_->target);
    if (s_->gc) XFreeGC(s_->d, s_->gc);
    XCloseDisplay(s_->d);
    own_display = nullptr;
    s_.reset();
}

uint32_t* XOutput::image(int w, int h, int fx, int fy, int* pitch) {
    if (!s_ || refused || w <= 0 || h <= 0) return nullptr;
    s_->wait_completions();
    if (!s_->render) fx = fy = 1;
    if (!s_->image || s_->w != w || s_->h != h || s_->fx != fx || s_->fy != fy) {
        if (!s_->make_image(w, h, fx, fy)) return nullptr;
    }
    if (refused) return nullptr;
    *pitch = s_->image->bytes_per_line / 4;
    return reinterpret_cast<uint32_t*>(s_->image->data);
}

void XOutput::send(int x, int y, int w, int h, int dx, int dy) {
    if (!s_ || !s_->image) return;
    State& s = *s_;
    const auto uw = static_cast<unsigned>(w), uh = static_cast<unsigned>(h);
    if (s.source) {
        XShmPutImage(s.d, s.pixmap, s.gc, s.image, x, y, x, y, uw, uh, True);
        XRenderComposite(s.d, PictOpSrc, s.source, 0, s.target, x * s.fx, y * s.fy, 0, 0, dx + x * s.fx,
                         dy + y * s.fy, uw * static_cast<unsigned>(s.fx), uh * static_cast<unsigned>(s.fy));
    } else {
        XShmPutImage(s.d, s.window, s.gc, s.image, x, y, dx + x, dy + y, uw, uh, True);
    }
    ++s.outstanding;
}

void XOutput::bars(int win_w, int win_h, int x, int y, int w, int h) {
    if (!s_) return;
    std::array<XRectangle, 4> r{};
    int n = 0;
    auto add = [&](int rx, int ry, int rw, int rh) {
        if (rw <= 0 || rh <= 0) return;
        r[static_cast<size_t>(n++)] =
            XRectangle{static_cast<short>(rx), static_cast<short>(ry), static_cast<unsigned short>(rw),
                       static_cast<unsigned short>(rh)};
    };
    add(0, 0, win_w, y);                  // above
    add(0, y + h, win_w, win_h - y - h);  // below
    add(0, y, x, h);                      // left
    add(x + w, y, win_w - x - w, h);      // right
    if (n) XFillRectangles(s_->d, s_->window, s_->gc, r.data(), n);
}

void XOutput::flush() {
    if (s_) XFlush(s_->d);
}

#else

struct XOutput::State {};
void XOutput::prepare(size_t) {}
void XOutput::discard_prepared() {}
XOutput::XOutput() = default;
XOutput::~XOutput() = default;
bool XOutput::start(SDL_Window*, bool) { return false; }
void XOutput::stop() {}
bool XOutput::started() const { return false; }
bool XOutput::scales() const { return false; }
uint32_t* XOutput::image(int, int, int, int, int*) { return nullptr; }
void XOutput::send(int, int, int, int, int, int) {}
void XOutput::bars(int, int, int, int, int, int) {}
void XOutput::flush() {}

#endif

}  // namespace sdl
