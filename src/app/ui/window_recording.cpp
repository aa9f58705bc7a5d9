#include "app/ui/window_recording.h"

#include <QMessageBox>
#include <QMetaObject>
#include <QWidget>

#include "linktest/link_report.h"
#include "platform/paths.h"
#include "record/record_location.h"
#include "settings/dialog_settings.h"
#include "widgets/waited_work.h"

namespace zl {

WindowRecording::WindowRecording(QWidget& window, PollEngine& engine, const PollState& poll,
                                 std::function<bool()> closing, Options options)
    : window_(window),
      engine_(engine),
      poll_(poll),
      closing_(std::move(closing)),
      options_(std::move(options)) {}

WindowRecording::~WindowRecording() { End(); }

std::string WindowRecording::FileFor(const std::optional<std::string>& chosen,
                                     const std::string& settings_file) {
  if (chosen) return *chosen;
  const std::string folder = settings_file.substr(0, settings_file.find_last_of('/') + 1);
  // The program's own data files: the record's rule, from the same folder they start from.
  if (folder == DataDirectoryFor(ExecutableDirectory(), DataDirectoryUse::kRead))
    return DefaultRecordFile();
  return folder + kRecordFileName;
}

void WindowRecording::Start() {
  const RecordSettings settings = ReadDialogSettings(options_.settings_file).record;
  const std::string path = File();
  if (!settings.enabled || path.empty()) return;
  RecorderOptions record;
  record.path = path;
  // The writer opens the record with the first probe handed over, on its own thread; what it
  // has to say of the file (moved aside) is said on the window's. A call queued on the window
  // goes with it; the recorder ends before the window does.
  record.on_notice = [this] {
    QMetaObject::invokeMethod(
        &window_, [this] { ShowNotice(); }, Qt::QueuedConnection);
  };
  recorder_ = std::make_shared<Recorder>(std::move(record));
  recorder_->SetKeepDays(settings.keep_days);
  engine_.SetSampleSink(recorder_.get());
}

void WindowRecording::ShowNotice() {
  if (!recorder_ || closing_()) return;
  if (auto notice = recorder_->TakeNotice())
    QMessageBox::information(&window_, "Morvane Trace Utility", QString::fromStdString(*notice));
}

std::optional<LinkTestEntry> RecordedLinkTest(const LinkTestOutcome& outcome, int64_t time_ms) {
  // A test that never rated the server (no ping, a stop before its polls) leaves no mark.
  if (!outcome.server) return std::nullopt;
  LinkTestEntry entry;
  entry.time_ms = time_ms;
  entry.host = outcome.server->host_name;
  entry.address = outcome.server->address;
  entry.rating = outcome.verdict ? outcome.verdict->rating : outcome.server->rating;
  if (outcome.report) entry.report = LinkReportText(*outcome.report);
  return entry;
}

void WindowRecording::AddLinkTest(const LinkTestOutcome& outcome) {
  if (!recorder_) return;
  if (std::optional<LinkTestEntry> entry = RecordedLinkTest(outcome, UtcNowMs()))
    recorder_->AddLinkTest(std::move(*entry));
}

SettingsRecordPart WindowRecording::DialogPart(RecordSettings* settings) {
  SettingsRecordPart part{settings, nullptr, options_.ask_clear};
  if (recorder_) {
    part.clear = [this] {
      // Clearing waits for the writer and the disk: the window keeps answering meanwhile, and a
      // close served then leaves the recorder to the clear until it ends.
      std::shared_ptr<Recorder> recorder = recorder_;
      RunWaitedWork([recorder](const StopSignal&) { recorder->Clear(); });
    };
  }
  return part;
}

void WindowRecording::Apply(const RecordSettings& before, const RecordSettings& after) {
  if (after == before) return;
  if (recorder_ && after.keep_days != before.keep_days) recorder_->SetKeepDays(after.keep_days);
  if (after.enabled == before.enabled) return;
  // On the window's thread, where the polling engine hands its samples: none comes between.
  if (!after.enabled && recorder_) {
    if (poll_.On()) recorder_->PollingStopped(UtcNowMs());
    engine_.SetSampleSink(nullptr);
    std::shared_ptr<Recorder> closing(std::move(recorder_));
    RunWaitedWork([closing](const StopSignal&) mutable { closing.reset(); });
  } else if (after.enabled && !recorder_) {
    Start();
    if (recorder_ && poll_.On()) recorder_->PollingStarted(UtcNowMs());
  }
}

void WindowRecording::End() { recorder_.reset(); }

}  // namespace zl
