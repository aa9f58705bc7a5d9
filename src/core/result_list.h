// The result list as the logic sees it: eight text columns per row, an image (the rating) and
// item data (the polling engine's round-trip sum). The main window implements it on its list
// view; tests use an in-memory fake. Each call is one change, made on the window's thread.
#pragma once

#include <cstdint>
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
  virtual void DeleteRow(int row) = 0;
  virtual void DeleteAllRows() = 0;
  virtual int ColumnWidth(int column) = 0;  // pixels
  virtual void SetColumnWidth(int column, int pixels) = 0;
};

}  // namespace zl
