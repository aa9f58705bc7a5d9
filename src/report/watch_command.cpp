#include "report/watch_command.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "core/data_files.h"
#include "core/memory_host_combo.h"
#include "core/printable_text.h"
#include "platform/net_services.h"
#include "platform/profile_file.h"
#include "platform/scoped_socket.h"
#include "record/record_location.h"
#include "record/record_settings.h"
#include "record/recorder.h"
#include "report/terminal_output.h"
#include "report/watch_table.h"
#include "settings/network_settings.h"
#include "settings/settings_store.h"
#include "settings/watch_settings.h"
#include "watch/route_watch.h"
#include "watch/watch_lock.h"

namespace zl {
namespace {

constexpr int64_t kQuietLineMs = 60000;

void PrintError(const std::string& text) { std::fprintf(stderr, "zephlink: %s\n", text.c_str()); }

// Hands what the watch's thread tells over to the terminal's thread: the rounds (for a line
// each), the latest snapshot, and the end; a write to an eventfd wakes the terminal's thread.
class TerminalObserver : public RouteObserver {
 public:
  TerminalObserver() : wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  int fd() const { return wake_.get(); }

  void OnRound(const RouteRound& round) override {
    std::lock_guard lock(mu_);
    if (keep_rounds) rounds_.push_back(round);
  }
  void OnSnapshot(const RouteSnapshot& snapshot) override {
    {
      std::lock_guard lock(mu_);
      snapshot_ = snapshot;
      // Decided here, on the watch's time: however late the terminal's thread takes it, each
      // minute has its line.
      if (minute_lines) {
        if (last_minute_ms_ == 0) last_minute_ms_ = snapshot.started_ms;
        if (snapshot.time_ms - last_minute_ms_ >= kQuietLineMs) {
          last_minute_ms_ = snapshot.time_ms;
          minutes_.push_back(snapshot);
        }
      }
    }
    Wake();
  }
  void OnStopped(const RouteSnapshot& last) override {
    {
      std::lock_guard lock(mu_);
      snapshot_ = last;
      stopped_ = true;
    }
    Wake();
  }

  // What came since the last call.
  struct Taken {
    std::deque<RouteRound> rounds;
    std::deque<RouteSnapshot> minutes;
    std::optional<RouteSnapshot> snapshot;
    bool stopped = false;
  };
  Taken Take() {
    uint64_t count = 0;
    if (read(wake_.get(), &count, sizeof count) < 0) {
      // Nothing to read: woken for nothing, or it was read before.
    }
    std::lock_guard lock(mu_);
    Taken taken;
    taken.rounds.swap(rounds_);
    taken.minutes.swap(minutes_);
    taken.snapshot = std::exchange(snapshot_, std::nullopt);
    taken.stopped = stopped_;
    return taken;
  }

  bool keep_rounds = false;   // set before the watch starts
  bool minute_lines = false;  // the same

 private:
  void Wake() {
    const uint64_t one = 1;
    if (write(wake_.get(), &one, sizeof one) < 0) {
      // The counter is full: the terminal's thread is woken anyway.
    }
  }

  ScopedSocket wake_;
  std::mutex mu_;
  std::deque<RouteRound> rounds_;
  std::deque<RouteSnapshot> minutes_;
  int64_t last_minute_ms_ = 0;
  std::optional<RouteSnapshot> snapshot_;
  bool stopped_ = false;
};

size_t TerminalWidth() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

size_t TerminalHeight() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) return size.ws_row;
  return 0;
}

// The first `lines` lines of text (all of it for 0).
std::string FirstLines(const std::string& text, size_t lines) {
  if (lines == 0) return text;
  size_t end = 0;
  for (size_t n = 0; n < lines; ++n) {
    end = text.find('\n', end);
    if (end == std::string::npos) return text;
    ++end;
  }
  return text.substr(0, end);
}

size_t Lines(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// SIGINT and SIGTERM as a descriptor: blocked in this thread and every one made after it.
class SignalDescriptor {
 public:
  SignalDescriptor() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    fd_ = ScopedSocket(signalfd(-1, &signals_, SFD_CLOEXEC | SFD_NONBLOCK));
  }
  int fd() const { return fd_.get(); }

 private:
  sigset_t signals_;
  ScopedSocket fd_;
};

// The watch's output, flushed with every write, for it is read as it comes. Once a write has
// failed (said once on standard error) or found its reader gone, the output has ended.
class LiveOutput {
 public:
  explicit LiveOutput(std::FILE* stream) : stream_(stream) {}
  bool Write(std::string_view text) {
    if (end_ != OutputEnd::kWritten) return false;
    const int error = WriteAndFlush(stream_, text);
    if (error == 0) return true;
    end_ = error == EPIPE ? OutputEnd::kReaderGone : OutputEnd::kFailed;
    if (end_ == OutputEnd::kFailed)
      PrintError(std::string("could not write the watch: ") + std::strerror(error));
    return false;
  }
  OutputEnd end() const { return end_; }

 private:
  std::FILE* stream_;
  OutputEnd end_ = OutputEnd::kWritten;
};

class NoLock : public CallLock {
 public:
  void Lock() override {}
  void Unlock() override {}
};

}  // namespace

WatchOptions WatchOptionsFor(const CommandLine& line, const ProbeSettings& settings,
                             uint32_t interval_ms) {
  WatchOptions options =
      WatchOptionsFrom(settings, line.host, line.interval_ms.value_or(interval_ms));
  options.duration_ms = static_cast<uint64_t>(line.for_ms);
  return options;
}

int RunWatch(const CommandLine& line, const WatchOptions& options, WatchCommandParts parts) {
  WatchLock::Holder holder;
  std::unique_ptr<WatchLock> lock = WatchLock::Take(parts.lock_folder, true, &holder);
  if (!lock) {
    if (holder.pid == 0) {
      PrintError("the watch's lock could not be made in " + PrintableText(parts.lock_folder));
      return kExitWatchElsewhere;
    }
    PrintError("another watch of this user runs (process " + std::to_string(holder.pid) + ")" +
               (holder.shown ? "; it was asked to show itself" : ""));
    return kExitWatchElsewhere;
  }
  // The terminal's watch has no window to raise: the one that asked names it.
  lock->AnswerShowRequests([] {});

  TerminalObserver observer;
  observer.keep_rounds = !parts.terminal && !line.quiet;
  observer.minute_lines = line.quiet;
  RouteWatch watch(options, {parts.echo, parts.resolver, parts.record, &observer, parts.clock, {}});
  LiveOutput output(parts.out);
  auto width = [&] { return parts.width ? parts.width() : size_t{80}; };

  size_t drawn_lines = 0;
  // `whole`: the summary, after which nothing is drawn over it, so it may scroll.
  auto draw = [&](const RouteSnapshot& snapshot, bool whole) {
    std::string text;
    if (drawn_lines != 0) text += "\x1b[" + std::to_string(drawn_lines) + "F\x1b[J";
    const size_t rows = parts.height && !whole ? parts.height() : 0;
    const std::string table =
        FirstLines(WatchTableText(snapshot, width()), rows > 1 ? rows - 1 : 0);
    drawn_lines = Lines(table);
    return output.Write(text + table);
  };

  watch.Start();
  bool written = true;
  RouteSnapshot last;
  for (;;) {
    pollfd fds[2] = {{observer.fd(), POLLIN, 0}, {parts.stop_fd, POLLIN, 0}};
    const int ready = poll(fds, parts.stop_fd >= 0 ? 2 : 1, -1);
    if (ready < 0 && errno != EINTR) break;
    if (parts.stop_fd >= 0 && (fds[1].revents & POLLIN) != 0) watch.RequestStop();
    TerminalObserver::Taken taken = observer.Take();
    if (taken.snapshot) last = *taken.snapshot;
    // The last rounds' lines come before the summary; the live table and the minute's line
    // give way to it.
    if (written) {
      if (line.quiet) {
        for (const RouteSnapshot& minute : taken.minutes) {
          if (!(written = output.Write(WatchMinuteLine(minute, minute.time_ms)))) break;
        }
      } else if (parts.terminal) {
        if (taken.snapshot && !taken.stopped) written = draw(last, false);
      } else {
        for (const RouteRound& round : taken.rounds) {
          if (!(written = output.Write(WatchRoundLine(round)))) break;
        }
      }
      // A reader gone or a failed write ends the watch: nobody sees it any more.
      if (!written) watch.RequestStop();
    }
    if (taken.stopped) break;
  }
  watch.Wait();
  last = watch.Snapshot();

  if (last.status == WatchStatus::kHostUnresolved) {
    PrintError(PrintableText(line.host) + ": " + WatchStatusText(last.status));
    return kExitWatchUnreached;
  }
  if (last.status == WatchStatus::kNoEchoService) {
    PrintError(
        "this user may not send echoes: allow it with sysctl -w "
        "net.ipv4.ping_group_range=\"0 2147483647\", or setcap cap_net_raw+ep on its probe "
        "helper, zephlink-probe (never on zephlink itself)");
    return kExitWatchUnreached;
  }
  if (written) {
    // The summary: the table once more, in place of the live one on a terminal.
    if (parts.terminal && !line.quiet) {
      draw(last, true);
    } else {
      output.Write(WatchTableText(last, parts.terminal ? width() : 0));
    }
  }
  if (output.end() == OutputEnd::kFailed) return kExitWatchNotWritten;
  bool any_answer = false;
  for (const HopFigures& hop : last.hops) any_answer = any_answer || hop.rtt.answered != 0;
  if (!any_answer) {
    PrintError(PrintableText(line.host) + ": nothing on the route answered");
    return kExitWatchUnreached;
  }
  return kExitWatchEnded;
}

int RunWatch(const CommandLine& line) {
  IgnoreBrokenPipe();
  // Before any thread: they inherit the mask, and the signals come as a descriptor.
  SignalDescriptor signals;

  const DataFiles files = DefaultDataFiles(DataDirectoryUse::kRead);
  ProfileFile settings_file, server_file;
  ReadProfileFile(files.settings_file, &settings_file);  // unreadable: the defaults
  ProbeSettings settings;
  {
    NoLock no_lock;
    MemoryHostCombo combo(&no_lock);
    std::atomic<uint16_t> advanced{0};
    LoadSettings(settings_file, server_file, combo, settings, advanced);
  }
  // The window's watch and this one go by the same [Watch] interval unless --interval says.
  WatchOptions options = WatchOptionsFor(
      line, settings, static_cast<uint32_t>(LoadWatchSettings(settings_file).interval_ms));
  // A name with addresses of both families is watched over the one "Prefer IPv6" says.
  options.family = PreferredFamily(LoadNetworkSettings(settings_file));

  std::unique_ptr<Recorder> recorder;
  if (LoadRecordSettings(settings_file).enabled) {
    RecorderOptions record;
    record.path = DefaultRecordFile();
    if (!record.path.empty()) recorder = std::make_unique<Recorder>(std::move(record));
  }

  NetServices net = SystemNetServices();
  WatchCommandParts parts;
  parts.echo = net.echo;
  parts.resolver = net.resolver;
  parts.record = recorder.get();
  parts.lock_folder = WatchLockFolder();
  parts.out = stdout;
  parts.terminal = isatty(STDOUT_FILENO) == 1;
  parts.width = TerminalWidth;
  parts.height = TerminalHeight;
  parts.stop_fd = signals.fd();
  const int status = RunWatch(line, options, parts);
  if (recorder) {
    if (auto notice = recorder->TakeNotice()) PrintError(PrintableText(*notice));
  }
  return status;
}

}  // namespace zl
