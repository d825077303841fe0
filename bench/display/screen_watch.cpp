// Times what reaches the screen of an X server, by reading its pixels directly. A pixel costs
// well under a millisecond through XGetImage; a large area (the home team's half, 680 x 720) takes
// some 30 ms that way on a loaded 2-core machine, far coarser than what it times, so areas are
// read through shared memory (MIT-SHM, about half a millisecond) when the server offers it. Reading
// the area every half millisecond still costs the watcher and the X server a good part of a core,
// which on 2 cores is taken from the program it times; so a step's area is read when the X server
// reports (DAMAGE) that something was drawn into it, and otherwise only every 5 ms as a safety net.
//   screen_watch startup <program> <runs>
//       exec -> port 1022 answers, and exec -> first frame (the start screen's navy corner), per run
//   screen_watch steps <count> <x> <y> <w> <h>
//       "pontos1=MA" -> the area changes on screen, per step (the program already claimed): the
//       area is read while the request is under way too, since a program may show a step before
//       its reply (which waits for the disk). Prints "<reply->screen> <request->screen>
//       <request->reply> <d|r|->" per step; the first is negative when the screen changed first;
//       the last says whether a damage report (d) or a safety read (r) found the change, or
//       neither (-, given up).
//   screen_watch steps <count> <x> <y> <w> <h> <display> <x> <y> <w> <h>
//       the same, with a second X server's area watched on the same presses (a leader's own screen
//       beside its follower's): each line goes on with "<reply->screen> <request->screen> <d|r|->"
//       for the second screen, so that both are timed from one press.
// Prints one line per sample. Run with DISPLAY set, inside the program's namespace.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

Display* g_display = nullptr;

// One pixel, 0xRRGGBB; 0 when it cannot be read.
unsigned long pixel(int x, int y) {
    XImage* image = XGetImage(g_display, DefaultRootWindow(g_display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return p;
}

// The bytes of one rectangle of the root window, read again and again.
class AreaReader {
public:
    AreaReader(Display* display, int x, int y, int w, int h) : display_(display), x_(x), y_(y), w_(w), h_(h) {
        if (!XShmQueryExtension(display_)) return;
        Screen* screen = DefaultScreenOfDisplay(display_);
        image_ = XShmCreateImage(display_, DefaultVisualOfScreen(screen),
                                 static_cast<unsigned>(DefaultDepthOfScreen(screen)), ZPixmap, nullptr, &shm_,
                                 static_cast<unsigned>(w), static_cast<unsigned>(h));
        if (!image_) return;
        shm_.shmid =
            shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * image_->height, IPC_CREAT | 0600);
        shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        shm_.readOnly = False;
        attached_ = shm_.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display_, &shm_);
        XSync(display_, False);
        // Removed now, freed when both sides have detached.
        shmctl(shm_.shmid, IPC_RMID, nullptr);
    }
    ~AreaReader() {
        if (attached_) XShmDetach(display_, &shm_);
        if (image_) {
            if (shm_.shmaddr && shm_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm_.shmaddr);
            image_->data = nullptr;
            XDestroyImage(image_);
        }
    }
    AreaReader(const AreaReader&) = delete;
    AreaReader& operator=(const AreaReader&) = delete;

    std::vector<char> read() const {
        std::vector<char> out;
        visit_rows([&](const char* row, std::size_t size) { out.insert(out.end(), row, row + size); });
        return out;
    }

    // Whether the area still holds these bytes, compared where they were read without copying
    // them: the watcher polls every half millisecond and should leave the cores to the program.
    bool holds(const std::vector<char>& bytes) const {
        std::size_t at = 0;
        bool same = true;
        visit_rows([&](const char* row, std::size_t size) {
            same = same && at + size <= bytes.size() && std::memcmp(row, bytes.data() + at, size) == 0;
            at += size;
        });
        return same && at == bytes.size();
    }

private:
    // Reads the area and hands each of its rows to fn(row, bytes).
    template <typename Fn>
    void visit_rows(Fn&& fn) const {
        XImage* image = image_;
        XImage* copied = nullptr;
        if (!attached_ || !XShmGetImage(display_, DefaultRootWindow(display_), image_, x_, y_, AllPlanes)) {
            copied = XGetImage(display_, DefaultRootWindow(display_), x_, y_, static_cast<unsigned>(w_),
                               static_cast<unsigned>(h_), AllPlanes, ZPixmap);
            if (!copied) return;
            image = copied;
        }
        const std::size_t row = static_cast<std::size_t>(w_) * static_cast<std::size_t>(image->bits_per_pixel / 8);
        for (int j = 0; j < h_; ++j) fn(image->data + static_cast<std::ptrdiff_t>(j) * image->bytes_per_line, row);
        if (copied) XDestroyImage(copied);
    }

    Display* display_;
    int x_, y_, w_, h_;
    XShmSegmentInfo shm_{};
    XImage* image_ = nullptr;
    bool attached_ = false;
};

int connect_port(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int startup(const char* program, int runs) {
    const unsigned long navy = 0x000080;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(program, program, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        double port_ms = -1, frame_ms = -1;
        while ((port_ms < 0 || frame_ms < 0) && ms_since(start) < 30000) {
            if (port_ms < 0) {
                const int fd = connect_port(1022);
                if (fd >= 0) {
                    port_ms = ms_since(start);
                    ::close(fd);
                }
            }
            if (frame_ms < 0 && pixel(0, 0) == navy) frame_ms = ms_since(start);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        std::printf("%.1f %.1f\n", port_ms, frame_ms);
        std::fflush(stdout);
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The screen goes black again before the next run.
        while (pixel(0, 0) == navy) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

// Damage reported on the root window covers whatever any window draws on it, so one report says
// when the program's window drew into the area, at no cost while nothing is drawn.
class DamageWatch {
public:
    // Without reports (QUADRIMO_BENCH_WATCH=poll, or a server without DAMAGE) the area is read
    // every half millisecond, as this watcher did before, to see what that costs the program.
    DamageWatch(Display* display, int x, int y, int w, int h) : display_(display), x_(x), y_(y), w_(w), h_(h) {
        int error_base = 0;
        const char* how = std::getenv("QUADRIMO_BENCH_WATCH");
        if (how && std::strcmp(how, "poll") == 0) return;
        if (!XDamageQueryExtension(display_, &event_base_, &error_base)) return;
        damage_ = XDamageCreate(display_, DefaultRootWindow(display_), XDamageReportRawRectangles);
        XSync(display_, False);
    }
    ~DamageWatch() {
        if (damage_) XDamageDestroy(display_, damage_);
    }
    DamageWatch(const DamageWatch&) = delete;
    DamageWatch& operator=(const DamageWatch&) = delete;

    bool active() const { return damage_ != 0; }
    int fd() const { return ConnectionNumber(display_); }
    // Xlib may already hold reports read with an earlier answer.
    bool queued() const { return XEventsQueued(display_, QueuedAlready) > 0; }

    // Takes every report that has come; whether one of them touched the area.
    bool drawn_into_area() {
        bool hit = false;
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (!damage_ || event.type != event_base_ + XDamageNotify) continue;
            const XRectangle& r = reinterpret_cast<const XDamageNotifyEvent&>(event).area;
            hit = hit || (r.x < x_ + w_ && r.x + r.width > x_ && r.y < y_ + h_ && r.y + r.height > y_);
        }
        return hit;
    }

private:
    Display* display_;
    int x_, y_, w_, h_;
    int event_base_ = 0;
    Damage damage_ = 0;
};

// One X server's area as a step changes it: how it was before, and when and how the change was found.
struct Watched {
    Watched(Display* display, const int* rect)
        : area(display, rect[0], rect[1], rect[2], rect[3]), damage(display, rect[0], rect[1], rect[2], rect[3]),
          safety_read(damage.active() ? 5 : 0) {}

    void begin() {
        damage.drawn_into_area();  // what came before this step
        before = area.read();
        last_read = Clock::now();
        screen_ms = -1;
        seen_by = '-';
    }
    bool changed() const { return screen_ms >= 0; }
    void look(Clock::time_point sent) {
        if (changed()) return;
        if (damage.drawn_into_area() && !area.holds(before)) {
            found(sent, 'd');
            return;
        }
        if (Clock::now() - last_read < safety_read) return;
        last_read = Clock::now();
        if (!area.holds(before)) found(sent, 'r');
    }
    void found(Clock::time_point sent, char by) {
        screen_ms = ms_since(sent);
        seen_by = by;
        ++(by == 'd' ? seen_by_damage : seen_by_read);
    }
    void print_counts(const char* name) const {
        std::fprintf(stderr, "%schanges seen through the X server's damage reports: %d; by the %s reads: %d\n", name,
                     seen_by_damage, damage.active() ? "5 ms safety" : "half-millisecond", seen_by_read);
    }

    const AreaReader area;
    DamageWatch damage;
    const std::chrono::milliseconds safety_read;
    std::vector<char> before;
    Clock::time_point last_read;
    double screen_ms = -1;
    char seen_by = '-';
    int seen_by_damage = 0, seen_by_read = 0;
};

// rect holds x y w h of the area on DISPLAY; second, when given, "x y w h" of an area on another
// X server, watched on the same steps.
int steps(int count, const int* rect, Display* second_display, const int* second_rect) {
    // A deque, since a watched area cannot move.
    std::deque<Watched> screens;
    screens.emplace_back(g_display, rect);
    if (second_display) screens.emplace_back(second_display, second_rect);
    const bool polling = !screens[0].damage.active();
    const std::string req = "GET /?pontos1=MA HTTP/1.1\r\nHost: bench\r\n\r\n";
    const auto all_changed = [&] {
        for (const Watched& s : screens)
            if (!s.changed()) return false;
        return true;
    };
    for (int i = 0; i < count; ++i) {
        for (Watched& s : screens) s.begin();
        const auto sent = Clock::now();
        const int fd = connect_port(1022);
        if (fd < 0 || ::send(fd, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) {
            std::fprintf(stderr, "the step could not be sent\n");
            return 1;
        }
        std::string reply;
        double reply_ms = -1;
        // Until both the reply has ended and every area has changed (given up 5 s after the reply).
        while ((reply_ms < 0 || !all_changed()) && ms_since(sent) < 30000 &&
               (reply_ms < 0 || ms_since(sent) - reply_ms < 5000)) {
            pollfd p[3];
            nfds_t n = 0;
            bool queued = false;
            if (reply_ms < 0) p[n++] = {fd, POLLIN, 0};
            // A screen whose change was found is left alone: its later reports would only wake
            // the watcher, which shares the cores with the programs it times.
            for (const Watched& s : screens) {
                if (s.changed()) continue;
                p[n++] = {s.damage.fd(), POLLIN, 0};
                queued = queued || s.damage.queued();
            }
            // Reports already read with an earlier answer: no wait then.
            const timespec wait{0, queued ? 0L : polling ? 500000L : 5000000L};
            ::ppoll(p, n, &wait, nullptr);
            for (Watched& s : screens) s.look(sent);
            if (reply_ms < 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buf[8192];
                const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
                if (got > 0) reply.append(buf, static_cast<std::size_t>(got));
                else reply_ms = ms_since(sent);
            }
        }
        ::close(fd);
        if (reply_ms < 0 || reply.size() < 12 || std::atoi(reply.c_str() + 9) != 200) {
            std::fprintf(stderr, "the step was refused or not answered\n");
            return 1;
        }
        for (std::size_t k = 0; k < screens.size(); ++k) {
            Watched& s = screens[k];
            if (s.screen_ms < 0) s.screen_ms = ms_since(sent);  // never changed: counted as the whole wait
            if (k == 0) std::printf("%.1f %.1f %.1f %c", s.screen_ms - reply_ms, s.screen_ms, reply_ms, s.seen_by);
            else std::printf(" %.1f %.1f %c", s.screen_ms - reply_ms, s.screen_ms, s.seen_by);
        }
        std::printf("\n");
        std::fflush(stdout);
        // Lands on a random phase of the half-second tick.
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + std::rand() % 500));
    }
    if (screens.size() == 1) {
        screens[0].print_counts("");
    } else {
        screens[0].print_counts("first screen: ");
        screens[1].print_counts("second screen: ");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    g_display = XOpenDisplay(nullptr);
    if (!g_display) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "startup") == 0) return startup(argv[2], std::atoi(argv[3]));
    if ((argc == 7 || argc == 12) && std::strcmp(argv[1], "steps") == 0) {
        int rects[8];
        for (int k = 0; k < 4; ++k) rects[k] = std::atoi(argv[3 + k]);
        Display* second = nullptr;
        if (argc == 12) {
            second = XOpenDisplay(argv[7]);
            if (!second) {
                std::fprintf(stderr, "no X display %s\n", argv[7]);
                return 1;
            }
            for (int k = 0; k < 4; ++k) rects[4 + k] = std::atoi(argv[8 + k]);
        }
        return steps(std::atoi(argv[2]), rects, second, rects + 4);
    }
    std::fprintf(stderr,
                 "usage: screen_watch startup <program> <runs> | steps <count> <x> <y> <w> <h> [<display> <x> <y> <w> <h>]\n");
    return 2;
}
