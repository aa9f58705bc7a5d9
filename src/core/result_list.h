// The result list as the logic sees it: eight text columns per row, an image (the rating) and
// item data (the polling engine's round-trip sum). The main window implements it on its list
// view; everything without a window uses MemoryResultList (memory_result_list.h), whose header
// writes down the rules both keep. Each call is one change, made on the window's thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zl {

// The list's eight columns, in their order on the screen and in every export.
enum ResultColumn : int {
  kColHostName = 0,  // "Host Name": the host's name, or "* Unknown Host *"
  kColAddress,       // "IP Address"
  kColHop,           // "Hop": a trace's time-to-live; empty for a ping's row
  kColPingTime,      // "Ping Time": the last round trip
  kColPingAvg,       // "Ping Avg"
  kColLoss,          // "% Loss"
  kColPackets,       // "Pkts r/s": replies / probes sent
  kColBestWorst,     // "Ping best/worst"
};
inline constexpr int kResultColumns = 8;
inline constexpr int kNoImage = -1;

// A row's figures as numbers, kept beside the cells that show them and written in the same
// step: the probe's (the trace's hop, the round trip), then the polling engine's counts.
// Whoever needs a figure takes it from here, never from a cell's text.
struct RowFigures {
  std::optional<uint32_t> hop;          // the trace's time-to-live; none for a ping's row
  std::optional<uint32_t> last_rtt_ms;  // the probe's round trip, then each answered poll's
  uint32_t probes_sent = 0;             // polls sent to the row; 0 for a row never polled
  uint32_t replies = 0;                 // replies to them
  uint32_t best_ms = 0;                 // of the replies; meaningful while replies is not 0
  uint32_t worst_ms = 0;
  uint32_t rtt_sum_ms = 0;
  friend bool operator==(const RowFigures&, const RowFigures&) = default;
};

class ResultList {
 public:
  virtual ~ResultList() = default;
  virtual int RowCount() = 0;
  virtual std::string CellText(int row, int column) = 0;  // at most 259 characters
  virtual void SetCellText(int row, int column, const std::string& text) = 0;
  // Appends a row with the first cell and image; item data 0. Returns its index.
  virtual int AppendRow(const std::string& first_cell, int image) = 0;
  virtual int Image(int row) = 0;
  virtual uint32_t ItemData(int row) = 0;
  virtual void SetImageAndData(int row, int image, uint32_t data) = 0;
  // A new row has none: RowFigures{}.
  virtual RowFigures Figures(int row) = 0;
  virtual void SetFigures(int row, const RowFigures& figures) = 0;
  virtual void DeleteRow(int row) = 0;
  virtual void DeleteAllRows() = 0;
  virtual int ColumnWidth(int column) = 0;  // pixels
  virtual void SetColumnWidth(int column, int pixels) = 0;
};

}  // namespace zl
