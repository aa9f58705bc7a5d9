// The main window's recording: the record of polling's writer, started when [Record] in
// ZEPHLINK.INI says so and handed the polling engine's samples; the Link Test's entries in the
// record; the record's half of the settings dialog (its clear, and what its OK turns on, off or
// changes); and the notice the writer has of a record it moved aside.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/ui/settings_dialog.h"
#include "core/poll_state.h"
#include "linktest/link_test_thread.h"
#include "monitor/poll_engine.h"
#include "record/record_settings.h"
#include "record/recorder.h"

class QWidget;

namespace zl {

// What the record keeps of a Link Test that ended at `time_ms`; none for a test that never rated
// the server (no ping, a stop before its polls).
std::optional<LinkTestEntry> RecordedLinkTest(const LinkTestOutcome& outcome, int64_t time_ms);

class WindowRecording {
 public:
  struct Options {
    // The window's choice of the record's file (MainWindow::Options::record_file).
    std::optional<std::string> record_file;
    // ZEPHLINK.INI, whose [Record] says whether to record.
    std::string settings_file;
    // Asks whether to clear the record; a question box unless given.
    std::function<bool(QWidget* dialog, const QString& text)> ask_clear;
  };

  // window: the notices' and the waits' owner; closing: whether its close has begun, after
  // which no notice is shown.
  WindowRecording(QWidget& window, PollEngine& engine, const PollState& poll,
                  std::function<bool()> closing, Options options);
  // Ends the writer (End).
  ~WindowRecording();
  WindowRecording(const WindowRecording&) = delete;
  WindowRecording& operator=(const WindowRecording&) = delete;

  // Where the record is kept: the window's choice, else the record's own rule for the program's
  // data files, or beside ZEPHLINK.INI when the files lie elsewhere; empty for no record.
  static std::string FileFor(const std::optional<std::string>& chosen,
                             const std::string& settings_file);
  std::string File() const { return FileFor(options_.record_file, options_.settings_file); }
  // The writer while the window records; null when it does not.
  Recorder* Get() const { return recorder_.get(); }
  // The same, shared with one that writes beside polling (the route watch) for as long as it
  // does.
  std::shared_ptr<Recorder> Shared() const { return recorder_; }

  // Starts recording when [Record] says so (the record opens with the first probe handed over);
  // the record's notice is shown when the writer has one, once the window shows.
  void Start();
  void ShowNotice();
  // The Link Test's end, for the record.
  void AddLinkTest(const LinkTestOutcome& outcome);
  // The settings dialog's record part, which edits `settings`.
  SettingsRecordPart DialogPart(RecordSettings* settings);
  // After the dialog's OK has saved the record's settings: the writer follows them.
  void Apply(const RecordSettings& before, const RecordSettings& after);
  // Writes what polling handed over and ends the writer; after the polling engine has stopped.
  void End();

 private:
  QWidget& window_;
  PollEngine& engine_;
  const PollState& poll_;
  std::function<bool()> closing_;
  Options options_;
  // Outlives the polling thread, which hands to it; shared with a clear that is running.
  std::shared_ptr<Recorder> recorder_;
};

}  // namespace zl
