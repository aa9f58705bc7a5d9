// zl_map_watch SETTLE_S IDLE_S PROGRAM [ARGS...]
//
// The window rows of scripts/bench.sh: starts PROGRAM on the display of $DISPLAY and prints one
// line
//   mapped_ms=M rss_kb=R wakeups=W
// M: from the start to the X server's MapNotify of the first top-level window, as the server
//    sees it (no polling: a poller started every few milliseconds would take the CPU from the
//    program it times, on a machine of two cores);
// R: the program's resident memory SETTLE_S seconds after the map;
// W: its threads' context switches, voluntary or not, over the IDLE_S seconds after that.
// Then it stops the program. Exit status 1 when no window comes within 30 s.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kMapTimeout = std::chrono::seconds(30);

struct XcbDeleter {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

// A field of /proc/PID/status ("VmRSS", "voluntary_ctxt_switches", ...) as a number.
long StatusField(const std::string& path, const std::string& name) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, name.size() + 1, name + ":") == 0)
      return std::atol(line.c_str() + name.size() + 1);
  }
  return 0;
}

long ResidentKb(pid_t pid) {
  return StatusField("/proc/" + std::to_string(pid) + "/status", "VmRSS");
}

long ContextSwitches(pid_t pid) {
  long sum = 0;
  std::error_code ec;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    const std::string status = (task.path() / "status").string();
    sum += StatusField(status, "voluntary_ctxt_switches") +
           StatusField(status, "nonvoluntary_ctxt_switches");
  }
  return sum;
}

void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: zl_map_watch SETTLE_S IDLE_S PROGRAM [ARGS...]\n");
    return 2;
  }
  const double settle_s = std::atof(argv[1]);
  const double idle_s = std::atof(argv[2]);

  std::unique_ptr<xcb_connection_t, XcbDeleter> x(xcb_connect(nullptr, nullptr));
  if (xcb_connection_has_error(x.get())) {
    std::fprintf(stderr, "zl_map_watch: cannot open the display\n");
    return 2;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x.get())).data;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_generic_error_t* error = xcb_request_check(
      x.get(),
      xcb_change_window_attributes_checked(x.get(), screen->root, XCB_CW_EVENT_MASK, &mask));
  if (error) {
    std::free(error);
    std::fprintf(stderr, "zl_map_watch: cannot watch the root window\n");
    return 2;
  }

  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    execvp(argv[3], argv + 3);
    _exit(127);
  }

  // Map notifications of the root's children: top-level windows. Menus and tooltips bypass the
  // window manager (override-redirect) and do not count.
  double mapped_ms = -1;
  const int fd = xcb_get_file_descriptor(x.get());
  while (mapped_ms < 0 && Clock::now() - start < kMapTimeout) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(x.get())) {
      const auto when = Clock::now();
      if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
          !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect && mapped_ms < 0) {
        mapped_ms = std::chrono::duration<double, std::milli>(when - start).count();
      }
      std::free(event);
    }
    if (mapped_ms >= 0 || xcb_connection_has_error(x.get())) break;
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 100);
  }
  if (mapped_ms < 0) {
    std::fprintf(stderr, "zl_map_watch: no window from %s\n", argv[3]);
    Stop(pid);
    return 1;
  }

  std::this_thread::sleep_for(std::chrono::duration<double>(settle_s));
  const long rss_kb = ResidentKb(pid);
  const long before = ContextSwitches(pid);
  std::this_thread::sleep_for(std::chrono::duration<double>(idle_s));
  const long wakeups = ContextSwitches(pid) - before;
  Stop(pid);
  std::printf("mapped_ms=%.1f rss_kb=%ld wakeups=%ld\n", mapped_ms, rss_kb, wakeups);
  return 0;
}
