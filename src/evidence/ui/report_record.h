// The record a window's report is read from: its file and the program's writer, taken on the
// window's thread when a save starts, so that the save's own thread holds what it reads even if
// the window turns recording off meanwhile.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "record/recorder.h"

namespace zl {

struct ReportRecord {
  std::string file;                  // "": nothing is recorded
  std::shared_ptr<Recorder> writer;  // flushed before the record is read; null while not recording
};
using ReportRecordFinder = std::function<ReportRecord()>;

// The main window names its record on itself, for the dialogs opened over it that save a report
// but are made by parts that do not know the record (the Link Test's results dialog).
class ReportRecordSource : public QObject {
  Q_OBJECT

 public:
  // Makes `window` name its record through `find` (a child object, gone with the window).
  static void Attach(QObject* window, ReportRecordFinder find);
  // The finder of the nearest of `widget` and its parents that has one; empty where none has.
  static ReportRecordFinder Of(const QObject* widget);

 private:
  ReportRecordSource(QObject* window, ReportRecordFinder find);
  ReportRecordFinder find_;
};

}  // namespace zl
