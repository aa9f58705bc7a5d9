#include "app/ui/application.h"

#include <fontconfig/fontconfig.h>
#include <malloc.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/ui/artwork.h"
#include "app/ui/main_window.h"
#include "cli/command_line.h"
#include "core/printable_text.h"
#include "platform/profile_file.h"
#include "record/record_location.h"
#include "report/record_command.h"
#include "report/report_command.h"
#include "report/terminal_output.h"
#include "report/watch_command.h"

namespace zl {
namespace {

bool HasDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform) return true;
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

std::string ProgramName(int argc, char** argv) {
  if (argc < 1 || argv[0] == nullptr || *argv[0] == '\0') return "zephlink";
  std::string name = argv[0];
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

int RunWindow(int argc, char** argv, bool in_tray) {
  if (!HasDisplay()) {
    std::fprintf(stderr,
                 "Zephlink needs a graphical display, and none was found (DISPLAY and "
                 "WAYLAND_DISPLAY are not set).\n"
                 "Start it from a desktop session, or under a virtual display:\n"
                 "  xvfb-run -a %s\n"
                 "or test the link in the terminal: %s --report\n",
                 argc > 0 ? argv[0] : "build/zephlink", argc > 0 ? argv[0] : "build/zephlink");
    return 1;
  }
  // One allocation arena for all threads. The C library gives each thread that allocates an
  // arena of its own, for programs whose threads allocate heavily at once; ours allocate little
  // (the polling thread a few small buffers a probe), and every extra arena keeps pages of its
  // own resident.
  mallopt(M_ARENA_MAX, 1);
  // Fontconfig reads its configuration and font caches on first use, which costs about as much
  // as connecting to the display and loading the platform plugin: let it do so beside them, so
  // the window's first font is ready when asked for. It is thread-safe, and joined before any
  // font is used.
  std::thread fonts;
  try {
    fonts = std::thread([] { FcInit(); });
  } catch (const std::system_error&) {
    // No thread to spare: the first font pays for it, as it would anyway.
  }
  QApplication app(argc, argv);
  if (fonts.joinable()) fonts.join();
  InitResources();
  QApplication::setApplicationName("Zephlink");
  MainWindow::Options options = MainWindow::DefaultOptions();
  const DataFiles files = options.files;
  MainWindow window(std::move(options));
  window.Start();
  if (in_tray)
    window.StartWatchingInTray();
  else
    window.show();
  if (auto notice = FormerDataFolderNotice()) {
    QTimer::singleShot(0, &window, [&window, text = QString::fromStdString(*notice)] {
      // Folder names are shown as they are, never read as markup.
      QMessageBox box(QMessageBox::Information, "Morvane Trace Utility", text, QMessageBox::Ok,
                      &window);
      box.setTextFormat(Qt::PlainText);
      box.exec();
    });
  }
  // A save whose process was killed half-way left its temporary file beside our files; each
  // such kill would leave one more. After the window is up: it costs the first paint nothing.
  for (const std::string* path : {&files.settings_file, &files.server_file})
    RemoveStaleTemporaryFiles(*path);
  return app.exec();
}

}  // namespace

int RunZephlink(int argc, char** argv) {
  // A write past the file-size limit (ulimit -f) fails with EFBIG instead of ending the process:
  // the record pauses as on a full disk, and a terminal answer says it could not be written. For
  // the whole process, before any thread starts.
  std::signal(SIGXFSZ, SIG_IGN);
  // The terminal's answers come before any window system is touched: they need no display.
  const CommandLine line = ParseCommandLine(
      std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + std::max(argc, 0)));
  const std::string program = ProgramName(argc, argv);
  // A terminal answer that cannot be written says so (a closed pipe included) and ends with
  // the report's status for it.
  if (line.mode != CommandLine::Mode::kWindow) IgnoreBrokenPipe();
  switch (line.mode) {
    case CommandLine::Mode::kHelp:
      return PrintToStandardOutput(HelpText(program), program, "the help") ? 0
                                                                           : kExitReportNotWritten;
    case CommandLine::Mode::kVersion:
      return PrintToStandardOutput(VersionText(), program, "the version") ? 0
                                                                          : kExitReportNotWritten;
    case CommandLine::Mode::kError:
      std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program.c_str(),
                   line.error.c_str(), program.c_str());
      return kExitUsage;
    case CommandLine::Mode::kReport:
    case CommandLine::Mode::kRecord:
    case CommandLine::Mode::kWatch:
      if (auto notice = FormerDataFolderNotice())
        std::fprintf(stderr, "%s: %s\n", program.c_str(), PrintableText(*notice).c_str());
      if (line.mode == CommandLine::Mode::kWatch) return RunWatch(line);
      return line.mode == CommandLine::Mode::kReport ? RunReport(line) : RunRecord(line);
    case CommandLine::Mode::kWindow:
      break;
  }
  return RunWindow(argc, argv, line.tray);
}

}  // namespace zl
