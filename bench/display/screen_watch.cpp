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
    AreaReader(int x, int y, int w, int h) : x_(x), y_(y), w_(w), h_(h) {
        if (!XShmQueryExtension(g_display)) return;
        Screen* screen = DefaultScreenOfDisplay(g_display);
        image_ = XShmCreateImage(g_display, DefaultVisualOfScreen(screen),
                                 static_cast<unsigned>(DefaultDepthOfScreen(screen)), ZPixmap, nullptr, &shm_,
                                 static_cast<unsigned>(w), static_cast<unsigned>(h));
        if (!image_) return;
        shm_.shmid =
            shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * image_->height, IPC_CREAT | 0600);
        shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        shm_.readOnly = False;
        attached_ = shm_.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(g_display, &shm_);
        XSync(g_display, False);
        // Removed now, freed when both sides have detached.
        shmctl(shm_.shmid, IPC_RMID, nullptr);
    }
    ~AreaReader() {
        if (attached_) XShmDetach(g_display, &shm_);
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
        if (!attached_ || !XShmGetImage(g_display, DefaultRootWindow(g_display), image_, x_, y_, AllPlanes)) {
            copied = XGetImage(g_display, DefaultRootWindow(g_display), x_, y_, static_cast<unsigned>(w_),
                               static_cast<unsigned>(h_), AllPlanes, ZPixmap);
            if (!copied) return;
            image = copied;
        }
        const std::size_t row = static_cast<std::size_t>(w_) * static_cast<std::size_t>(image->bits_per_pixel / 8);
        for (int j = 0; j < h_; ++j) fn(image->data + static_cast<std::ptrdiff_t>(j) * image->bytes_per_line, row);
        if (copied) XDestroyImage(copied);
    }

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
    DamageWatch(int x, int y, int w, int h) : x_(x), y_(y), w_(w), h_(h) {
        int error_base = 0;
        const char* how = std::getenv("QUADRIMO_BENCH_WATCH");
        if (how && std::strcmp(how, "poll") == 0) return;
        if (!XDamageQueryExtension(g_display, &event_base_, &error_base)) return;
        damage_ = XDamageCreate(g_display, DefaultRootWindow(g_display), XDamageReportRawRectangles);
        XSync(g_display, False);
    }
    ~DamageWatch() {
        if (damage_) XDamageDestroy(g_display, damage_);
    }
    DamageWatch(const DamageWatch&) = delete;
    DamageWatch& operator=(const DamageWatch&) = delete;

    bool active() const { return damage_ != 0; }
    int fd() const { return ConnectionNumber(g_display); }

    // Takes every report that has come; whether one of them touched the area.
    bool drawn_into_area() {
        bool hit = false;
        while (XPending(g_display) > 0) {
            XEvent event;
            XNextEvent(g_display, &event);
            if (!damage_ || event.type != event_base_ + XDamageNotify) continue;
            const XRectangle& r = reinterpret_cast<const XDamageNotifyEvent&>(event).area;
            hit = hit || (r.x < x_ + w_ && r.x + r.width > x_ && r.y < y_ + h_ && r.y + r.height > y_);
        }
        return hit;
    }

private:
    int x_, y_, w_, h_;
    int event_base_ = 0;
    Damage damage_ = 0;
};

int steps(int count, int x, int y, int w, int h) {
    const AreaReader area(x, y, w, h);
    DamageWatch damage(x, y, w, h);
    const auto safety_read = std::chrono::milliseconds(damage.active() ? 5 : 0);
    int seen_by_damage = 0, seen_by_read = 0;
    const std::string req = "GET /?pontos1=MA HTTP/1.1\r\nHost: bench\r\n\r\n";
    for (int i = 0; i < count; ++i) {
        damage.drawn_into_area();  // what came before this step
        const auto before = area.read();
        auto last_read = Clock::now();
        const auto sent = Clock::now();
        const int fd = connect_port(1022);
        if (fd < 0 || ::send(fd, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) {
            std::fprintf(stderr, "the step could not be sent\n");
            return 1;
        }
        std::string reply;
        double reply_ms = -1, screen_ms = -1;
        char seen_by = '-';
        // Until both the reply has ended and the area has changed (given up 5 s after the reply).
        while ((reply_ms < 0 || screen_ms < 0) && ms_since(sent) < 30000 &&
               (reply_ms < 0 || ms_since(sent) - reply_ms < 5000)) {
            pollfd p[2] = {{damage.fd(), POLLIN, 0}, {fd, POLLIN, 0}};
            // Xlib may already hold reports read with an earlier answer: no wait then.
            const bool queued = XEventsQueued(g_display, QueuedAlready) > 0;
            const timespec wait{0, queued ? 0L : damage.active() ? 5000000L : 500000L};
            ::ppoll(p, reply_ms < 0 ? 2 : 1, &wait, nullptr);
            if (screen_ms < 0 && damage.drawn_into_area() && !area.holds(before)) {
                screen_ms = ms_since(sent);
                seen_by = 'd';
                ++seen_by_damage;
            }
            if (screen_ms < 0 && Clock::now() - last_read >= safety_read) {
                last_read = Clock::now();
                if (!area.holds(before)) {
                    screen_ms = ms_since(sent);
                    seen_by = 'r';
                    ++seen_by_read;
                }
            }
            if (reply_ms < 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buf[8192];
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n > 0) reply.append(buf, static_cast<std::size_t>(n));
                else reply_ms = ms_since(sent);
            }
        }
        ::close(fd);
        if (reply_ms < 0 || reply.size() < 12 || std::atoi(reply.c_str() + 9) != 200) {
            std::fprintf(stderr, "the step was refused or not answered\n");
            return 1;
        }
        if (screen_ms < 0) screen_ms = ms_since(sent);  // never changed: counted as the whole wait
        std::printf("%.1f %.1f %.1f %c\n", screen_ms - reply_ms, screen_ms, reply_ms, seen_by);
        std::fflush(stdout);
        // Lands on a random phase of the half-second tick.
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + std::rand() % 500));
    }
    std::fprintf(stderr, "changes seen through the X server's damage reports: %d; by the %s reads: %d\n",
                 seen_by_damage, damage.active() ? "5 ms safety" : "half-millisecond", seen_by_read);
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
    if (argc == 7 && std::strcmp(argv[1], "steps") == 0)
        return steps(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                     std::atoi(argv[6]));
    std::fprintf(stderr, "usage: screen_watch startup <program> <runs> | steps <count> <x> <y> <w> <h>\n");
    return 2;
}
