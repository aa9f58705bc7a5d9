/*
 * Turns the program's arguments into a CommandLine that names one mode (help, version, report,
 * record, watch, the window or an error) with its settings, and builds the help and version texts.
 * Parsing has two stages: a loop reads the arguments in order, storing values in the result and
 * noting in local flags what was given; then a chain of checks refuses combinations that do not
 * fit and settles the mode. Each failure leaves at once through Error, so the first problem met is
 * the one reported. Nothing is printed here; the message travels in the result's error text.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "cli/program_version.h"
#include "platform/utf8_text.h"
#include "record/duration_text.h"

namespace zl {
namespace {

// Options of the window system that take a value and are handed on to it, in the window mode.
constexpr std::array<std::string_view, 10> kWindowSystemValueOptions = {
    "platform",   "platformpluginpath", "platformtheme", "plugin",  "style",
    "stylesheet", "qwindowgeometry",    "qwindowtitle",  "display", "session"};
// Kept apart from the options with a value because these must not swallow the next argument.
constexpr std::array<std::string_view, 1> kWindowSystemFlags = {"reverse"};

// "-style" and "--style" both name the window system's option "style"; "" for anything else.
std::string_view WindowSystemOptionName(std::string_view arg) {
  // The length test comes first because the next line reads arg[1]. The result is a view into the
  // argument, cut before any '=', so "--style=fusion" gives "style"; it is usable only as long as
  // the argument's string lives.
  if (arg.size() < 2 || arg[0] != '-') return {};
  arg.remove_prefix(arg[1] == '-' ? 2 : 1);
  if (arg.find('=') != std::string_view::npos) arg = arg.substr(0, arg.find('='));
  return arg;
}

// The list is a template parameter so that both arrays, which differ in length and so in type, can
// be searched.
bool Contains(auto& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// Starts from a fresh CommandLine, so no option read before the failure reaches the caller along
// with the error.
CommandLine Error(std::string text) {
  CommandLine line;
  line.mode = CommandLine::Mode::kError;
  line.error = std::move(text);
  return line;
}

// Takes an unsigned char so that the bytes of multi-byte UTF-8 characters, 0x80 and above, do not
// compare as negative and count as control characters.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// An argument quoted in an error message, its control characters shown escaped.
std::string PrintableArg(const std::string& arg) {
  std::string out = "'";
  for (unsigned char c : arg) {
    // A control byte becomes four characters, backslash, x and two hex digits: a tab, 0x09, gives
    // 0 from the high half and 9 from the low, so \x09. HostTextProblem relies on that fixed
    // length.
    if (IsControl(c)) {
      static const char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "'";
}

// Why a host text is no text the drop-down could hold (one line of 1 to 259 characters without
// control characters); "" when it is one.
std::string HostTextProblem(const std::string& text) {
  // The checks run from empty to control characters to length, and the first that fails gives the
  // message; callers take an empty result as leave to use the host.
  if (text.empty()) return "the host is empty";
  const auto control = std::find_if(
      text.begin(), text.end(), [](char c) { return IsControl(static_cast<unsigned char>(c)); });
  // For a single control character PrintableArg returns six characters, the escape between two
  // quotes; substr(1, 4) takes the escape without them, such as \x09.
  if (control != text.end())
    return "the host " + PrintableArg(text) + " holds a control character (" +
           PrintableArg(std::string(1, *control)).substr(1, 4) +
           "); a host is one line of 1 to 259 characters without control characters";
  // The limit counts characters, not bytes, so a name in a non-Latin script is not refused merely
  // for its longer encoding.
  if (const size_t characters = Utf8Characters(text); characters > 259)
    return "the host is " + std::to_string(characters) +
           " characters long; a host is one line of 1 to 259 characters";
  return "";
}

}  // namespace

// Reads seconds as whole milliseconds in integer arithmetic, so no rounding enters: "0.5" is 0
// plus 5 * 100, 500 ms, and "1.25" is 1000 + 200 + 50, 1250 ms. Returns nothing for text of any
// other form or outside 200 to 60000 ms.
std::optional<uint32_t> ParseWatchInterval(const std::string& text) {
  // Digits, then at most three decimals: nothing the C library's locale could read otherwise.
  uint64_t ms = 0;
  size_t i = 0;
  // At most six digits are read, so the sum cannot overflow however long the text is. A seventh
  // digit stays unread and fails the end-of-text test below, which also refuses a small number
  // padded with that many zeros.
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i < 6) {
    ms = ms * 10 + static_cast<uint64_t>(text[i] - '0');
    ++i;
  }
  // At least one digit must stand before the point: ".5" is refused, "0.5" is taken.
  if (i == 0) return std::nullopt;
  ms *= 1000;
  if (i < text.size() && text[i] == '.') {
    ++i;
    // The first decimal is worth 100 ms, the second 10 and the third 1. A fourth is refused before
    // it is used, when the scale has already fallen to 0 and would silently drop it.
    uint64_t scale = 100;
    size_t decimals = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      if (++decimals > 3) return std::nullopt;
      ms += static_cast<uint64_t>(text[i] - '0') * scale;
      scale /= 10;
      ++i;
    }
    // A point with nothing after it, as in "2.", is refused.
    if (decimals == 0) return std::nullopt;
  }
  // Text left over, such as the "s" of "2s", is an error rather than ignored. The upper bound also
  // makes the narrowing to 32 bits below lossless.
  if (i != text.size() || ms < 200 || ms > 60000) return std::nullopt;
  return static_cast<uint32_t>(ms);
}

// The arguments must come without the program's name, since the loop starts at the first element
// and would take that name for a host. Options may stand in any order and hosts between them,
// because what goes with what is judged only after the loop.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  bool report = false;
  bool record = false;
  bool watch = false;
  bool interval = false;
  bool watch_for = false;
  bool since = false;
  bool output = false;
  bool options_end = false;
  bool help = false;
  bool version = false;
  bool only_v4 = false;
  bool only_v6 = false;
  std::vector<std::string> hosts;
  std::vector<std::string> window_args;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument and a lone "-" count as hosts, as does everything after "--", so a host
    // text may begin with a dash there. Keeping the empty one lets HostTextProblem refuse it by
    // name instead of it passing for no host at all.
    if (options_end || arg.empty() || arg[0] != '-' || arg == "-") {
      hosts.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
    } else if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--version" || arg == "-V") {
      version = true;
    } else if (arg == "--report") {
      report = true;
    } else if (arg == "--record") {
      record = true;
    } else if (arg == "--watch") {
      watch = true;
    } else if (arg == "--tray") {
      line.tray = true;
    } else if (arg == "--quiet") {
      line.quiet = true;
    } else if (arg == "--interval" || arg.starts_with("--interval=")) {
      std::string value;
      if (arg == "--interval") {
        // The next argument is taken as the value whatever it looks like: in "--interval --quiet"
        // the text "--quiet" becomes the value and fails as an interval, and is not read as an
        // option.
        if (i + 1 >= args.size()) return Error("option --interval needs a value");
        value = args[++i];
      } else {
        // 11 is the length of "--interval=". Nothing after the sign gives an empty value, which
        // ParseWatchInterval refuses.
        value = arg.substr(11);
      }
      const auto ms = ParseWatchInterval(value);
      if (!ms)
        return Error("--interval takes seconds from 0.2 to 60, like 0.5 or 2, not " +
                     PrintableArg(value));
      // Checked after the value, so a second --interval that is also malformed is reported for its
      // value. The separate flag is what tells a repeat from a first use; --for, --since and -o
      // work the same way.
      if (interval) return Error("--interval is given twice: give it once");
      line.interval_ms = *ms;
      interval = true;
    } else if (arg == "--for" || arg.starts_with("--for=")) {
      std::string value;
      if (arg == "--for") {
        if (i + 1 >= args.size()) return Error("option --for needs a value");
        value = args[++i];
      } else {
        value = arg.substr(6);
      }
      const auto span = ParseDuration(value);
      if (!span)
        return Error("--for takes a span like 90s, 30m, 6h or 7d, not " + PrintableArg(value));
      if (watch_for) return Error("--for is given twice: give it once");
      line.for_ms = *span;
      watch_for = true;
    } else if (arg == "--since" || arg.starts_with("--since=")) {
      std::string value;
      if (arg == "--since") {
        if (i + 1 >= args.size()) return Error("option --since needs a value");
        value = args[++i];
      } else {
        value = arg.substr(8);
      }
      const auto span = ParseDuration(value);
      if (!span)
        return Error("--since takes a span like 90s, 30m, 6h or 7d (up to 3650d), not " +
                     PrintableArg(value));
      // Must come before the assignments below, as the message quotes the first value from
      // since_text beside the new one.
      if (since)
        return Error("--since is given twice (" + PrintableArg(line.since_text) + " and " +
                     PrintableArg(value) + "): give it once");
      line.since_ms = *span;
      line.since_text = value;
      since = true;
    } else if (arg == "-4") {
      only_v4 = true;
    } else if (arg == "-6") {
      only_v6 = true;
    } else if (arg == "--extended") {
      line.extended = true;
    } else if (arg == "--json") {
      line.json = true;
    } else if (arg == "--csv") {
      line.csv = true;
    } else if (arg == "--summary") {
      line.summary = true;
    } else if (arg == "--html") {
      line.html = true;
    } else if (arg == "--text") {
      line.text = true;
    } else if (arg == "-o" || arg == "--output" || arg.starts_with("--output=")) {
      std::string value;
      if (arg.starts_with("--output=")) {
        value = arg.substr(9);
      } else {
        if (i + 1 >= args.size()) return Error("option " + arg + " needs a FILE");
        value = args[++i];
      }
      // Catches both "--output=" with nothing behind it and an empty argument after -o, so an
      // output file that was asked for is never an empty name.
      if (value.empty()) return Error("option " + arg + " needs a FILE");
      if (output) return Error("-o is given twice: give it once");
      line.output_file = value;
      output = true;
    } else if (std::string_view name = WindowSystemOptionName(arg);
               Contains(kWindowSystemValueOptions, name)) {
      // Handed on as written, dashes included. With '=' the option is one element; otherwise its
      // value follows as a second, so "-style fusion" adds two entries and "-style=fusion" one.
      // Taking the value here also keeps it from being read as a host on the next turn.
      window_args.push_back(arg);
      if (arg.find('=') == std::string::npos) {
        if (i + 1 >= args.size()) return Error("option " + arg + " needs a value");
        window_args.push_back(args[++i]);
      }
    } else if (Contains(kWindowSystemFlags, name)) {
      // The name declared in the condition above is still in scope in this branch, so it is not
      // worked out again.
      window_args.push_back(arg);
    } else {
      return Error("unknown option " + arg);
    }
  }
  // Help wins over version, and both over the combination checks below: "--help --report --record"
  // prints the help. Errors found in the loop still come first, so "--help" with an unknown option
  // is an error.
  if (help) {
    line.mode = CommandLine::Mode::kHelp;
    return line;
  }
  if (version) {
    line.mode = CommandLine::Mode::kVersion;
    return line;
  }
  if (line.tray && (report || record || watch))
    return Error("--tray is for the window, not for --report, --record or --watch");
  if (report && record) return Error("--report and --record go alone, not together");
  if ((line.html || line.text || output) && !record)
    return Error("--html, --text and -o go with --record");
  // Report and record together were refused above, so at most one is set here and the message can
  // name it.
  if (watch && (report || record))
    return Error(std::string("--watch and ") + (report ? "--report" : "--record") +
                 " go alone, not together");
  // The modes are taken in turn, each branch returning, so the checks after it may assume that
  // mode is off. --tray, --html, --text and -o need no test in this branch, because the checks
  // above have already refused them with --watch.
  if (watch) {
    if (only_v4 || only_v6) return Error("-4 and -6 go with --report");
    if (line.extended || line.json || line.csv || line.summary || since)
      return Error("--extended, --json, --csv, --summary and --since do not go with --watch");
    if (!window_args.empty()) return Error("option " + window_args.front() + " is for the window");
    if (hosts.empty()) return Error("--watch needs a HOST");
    if (hosts.size() > 1) return Error("--watch watches one host, not " + hosts[1] + " as well");
    // Reads the first host, so it must stay below the test for an empty list.
    if (const std::string problem = HostTextProblem(hosts.front()); !problem.empty())
      return Error(problem);
    line.host = hosts.front();
    line.mode = CommandLine::Mode::kWatch;
    return line;
  }
  if (interval || watch_for || line.quiet)
    return Error("--interval, --for and --quiet go with --watch");
  // Watch has returned by now, so this refuses -4 and -6 both with --record and for the window.
  if ((only_v4 || only_v6) && !report) return Error("-4 and -6 go with --report");
  if (record) {
    if (line.extended) return Error("--extended goes with --report");
    if (line.csv && line.json) return Error("--csv and --json: choose one");
    if (line.html && line.text) return Error("--html and --text: choose one");
    if ((line.html || line.text) && (line.csv || line.json || line.summary))
      return Error("--html and --text are reports of their own, without --csv, --json or "
                   "--summary");
    // The check before the watch branch only ties -o to --record; this one narrows it to the two
    // reports that are written to a file. --summary with --json stays allowed.
    if (output && !line.html && !line.text) return Error("-o FILE goes with --html or --text");
    if (line.summary && line.csv)
      return Error("--summary gives the figures as text or --json, not as --csv");
    if (!window_args.empty()) return Error("option " + window_args.front() + " is for the window");
    if (hosts.empty()) return Error("--record needs a HOST");
    if (hosts.size() > 1) return Error("--record prints one host, not " + hosts[1] + " as well");
    if (const std::string problem = HostTextProblem(hosts.front()); !problem.empty())
      return Error(problem);
    line.host = hosts.front();
    line.mode = CommandLine::Mode::kRecord;
    return line;
  }
  if (since || line.csv || line.summary)
    return Error("--since, --summary and --csv go with --record");
  // The window's branch leaves the mode at the value a new CommandLine has. It is the only one
  // that passes on the window system's options; the terminal modes refuse them, and the window in
  // turn takes no host.
  if (!report) {
    if (line.extended || line.json)
      return Error("--extended goes with --report, --json with --report or --record");
    if (!hosts.empty()) return Error("unexpected argument " + hosts.front());
    line.window_system_args = std::move(window_args);
    return line;
  }
  if (!window_args.empty()) return Error("option " + window_args.front() + " is for the window");
  // Asked only once --report is certain. With neither option given, the family keeps its initial
  // value.
  if (only_v4 && only_v6) return Error("-4 asks for IPv4 only and -6 for IPv6 only: choose one");
  if (only_v4) line.family = AddressFamily::kOnlyV4;
  if (only_v6) line.family = AddressFamily::kOnlyV6;
  if (hosts.size() > 1) return Error("--report tests one host, not " + hosts[1] + " as well");
  // For --report the host is optional: without one, line.host is left untouched. An empty argument
  // is still a host in this list and is refused by HostTextProblem.
  if (!hosts.empty()) {
    if (const std::string problem = HostTextProblem(hosts.front()); !problem.empty())
      return Error(problem);
    line.host = hosts.front();
  }
  line.mode = CommandLine::Mode::kReport;
  return line;
}

// The limits and defaults in this text are written out by hand: a change to the interval's 0.2 to
// 60 in ParseWatchInterval, or to which options go together in ParseCommandLine, must be repeated
// here and in the error messages. The program's name is put in again for each usage line, so the
// usage shows the name the caller passed.
std::string HelpText(const std::string& program) {
  return "Usage: " + program +
         " [OPTION]...\n"
         "       " +
         program +
         " --report [HOST] [-4 | -6] [--extended] [--json]\n"
         "       " +
         program +
         " --record HOST [--since DURATION] [--summary] [--csv | --json]\n"
         "       " +
         program +
         " --record HOST [--since DURATION] (--html | --text) [-o FILE]\n"
         "       " +
         program +
         " --watch HOST [--interval S] [--for DURATION] [--quiet]\n"
         "Tests the network link to the Morvane game servers.\n"
         "\n"
         "Without options Zephlink opens its window.\n"
         "\n"
         "  --report [HOST]  run the Link Test in the terminal, without a window: ping\n"
         "                   HOST, poll it thirty times and print the verdict with the\n"
         "                   server's figures. Without HOST, the game server the window\n"
         "                   would choose is tested. HOST is a name, an IPv4 address or\n"
         "                   an IPv6 one, bare or in brackets; a link-local IPv6\n"
         "                   address names its interface, as fe80::1%eth0.\n"
         "  -4               with --report: reach a HOST name over IPv4 only\n"
         "  -6               with --report: reach a HOST name over IPv6 only\n"
         "                   (without either, the setting \"Prefer IPv6\" picks the\n"
         "                   address of a name that has both; an address is always\n"
         "                   reached as it is written)\n"
         "  --extended       with --report: also trace the route, poll every hop\n"
         "                   fifteen times and print the report for the support desk\n"
         "  --json           with --report or --record: print the results as JSON\n"
         "  --record HOST    print what the record holds of HOST (its host name or an\n"
         "                   address it was polled at), without a window: the span's\n"
         "                   figures (sent, loss, median, best, worst) and a table per\n"
         "                   hour of local time (median, 95th percentile, loss), then\n"
         "                   every probe where the record keeps them, per-interval\n"
         "                   summaries before that, the gaps in polling and the Link\n"
         "                   Tests. Where the route watch probed toward HOST, its part\n"
         "                   follows, marked (route watch): every hop, the times it\n"
         "                   was off, the route changes and the hop where loss begins.\n"
         "                   Only reads the record; never creates or changes it.\n"
         "  --since DURATION\n"
         "                   with --record: how far back, like 90s, 30m, 6h or 7d\n"
         "                   (default 24h; give it once)\n"
         "  --summary        with --record: print only the figures and the table per\n"
         "                   hour (as text, or as JSON with --json)\n"
         "  --csv            with --record: print CSV (RFC 4180): the probes, then the\n"
         "                   summaries as a second table with its own header; a text\n"
         "                   cell a spreadsheet would run (=, +, -, @) starts with '\n"
         "  --html           with --record: the support desk's report of the span as\n"
         "                   one self-contained HTML page (pictures, tables; nothing\n"
         "                   fetched, prints to PDF)\n"
         "  --text           with --record: the same report as text for a ticket or a\n"
         "                   mail (80 columns, times in UTC)\n"
         "  -o, --output FILE\n"
         "                   with --html or --text: write it into FILE (written whole\n"
         "                   or not at all; a folder gets the report's own file name)\n"
         "  --watch HOST     watch the route to HOST, without a window: every hop\n"
         "                   probed together, one round a second, each probe into the\n"
         "                   record (read it back with --record). On a terminal, a\n"
         "                   table of the hops redrawn in place (hop, address, name,\n"
         "                   loss %, sent, last, median, best, worst, jitter, in ms);\n"
         "                   else one line per round. Ctrl-C (or the end of --for)\n"
         "                   ends it with the table as a summary. One watch per user\n"
         "                   at a time: a second asks the running one to show itself.\n"
         "                   The settings' MaxHops, MaxTimeout, PingBuff and reverse\n"
         "                   lookups apply.\n"
         "  --interval S     with --watch: seconds between rounds, 0.2 to 60\n"
         "                   (default: the settings' watch interval, else 1)\n"
         "  --for DURATION   with --watch: how long to watch, like 90s, 30m or 6h\n"
         "                   (default: until Ctrl-C)\n"
         "  --quiet          with --watch: print only a line a minute (for a journal;\n"
         "                   the systemd user unit zephlink-watch@HOST uses it)\n"
         "  --tray           open the window in the tray, watching the drop-down's host\n"
         "                   (the log-in's start, set by \"Start watching when I log\n"
         "                   in\"); minimised where the desktop shows no tray\n"
         "  -h, --help       print this help and exit\n"
         "  -V, --version    print the version and exit\n"
         "\n"
         "Exit status of --report: 0 excellent, good or average; 1 below average or\n"
         "worse; 2 usage error; 3 the host could not be pinged; 4 the report could not\n"
         "be written; 130 interrupted.\n"
         "\n"
         "Exit status of --record: 0 the host's record was printed; 2 usage error;\n"
         "3 no record of the host in the span (or no record at all); 4 the output could\n"
         "not be written; 5 the record could not be read (damaged, unreadable, or from a\n"
         "newer version).\n"
         "\n"
         "Exit status of --watch: 0 the watch ran and ended (Ctrl-C or --for); 2 usage\n"
         "error; 3 the host could not be reached at all (its name not found, no echo\n"
         "allowed, or nothing on the route answered); 4 the output could not be written;\n"
         "6 another watch of this user runs (its process id is said).\n"
         "\n"
         "A reader that closes the pipe early (| head) is no failure: the output ends\n"
         "quietly with the status the command would have had. A full disk or a closed\n"
         "standard output is (status 4).\n";
}

// Ends with its own newline, as HelpText does, so a caller can write either text as it is.
std::string VersionText() { return "Zephlink " + ProgramVersion() + "\n"; }

}  // namespace zl
