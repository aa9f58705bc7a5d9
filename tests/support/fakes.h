// In-memory stand-ins for the window, the network and the resolver, for tests of the logic.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/window_port.h"
#include "platform/echo_service.h"
#include "platform/resolver.h"

namespace zl::test {

uint32_t Ip(const std::string& dotted);  // network byte order

class FakeResolver : public Resolver {
 public:
  // name -> (canonical name, addresses); address -> name.
  void AddHost(const std::string& name, const std::string& official,
               std::vector<std::string> addresses);
  void AddReverse(const std::string& address, const std::string& name);
  uint32_t InetAddr(const std::string& text) const override;
  bool GetHostByName(const std::string& name, HostLookup* out) const override;
  bool GetHostByAddr(uint32_t address, std::string* name) const override;
  mutable int forward_lookups = 0;
  mutable int reverse_lookups = 0;

 private:
  mutable std::mutex mu_;
  std::map<std::string, HostLookup> forward_;
  std::map<uint32_t, std::string> reverse_;
};

// A scripted echo service: a function decides each echo's answer, and every echo is recorded.
class FakeEchoService : public EchoService {
 public:
  using Script = std::function<EchoReply(const EchoOptions&)>;
  explicit FakeEchoService(Script script = nullptr) : script_(std::move(script)) {}
  std::unique_ptr<EchoHandle> Open() override;
  void SetScript(Script script);
  std::vector<EchoOptions> Sent();
  bool can_open = true;

 private:
  friend class FakeEchoHandle;
  std::mutex mu_;
  Script script_;
  std::vector<EchoOptions> sent_;
};

class FakeResultList : public ResultList {
 public:
  struct Row {
    std::vector<std::string> cells = std::vector<std::string>(kResultColumns);
    int image = kNoImage;
    uint32_t data = 0;
  };
  int RowCount() override;
  std::string CellText(int row, int column) override;
  void SetCellText(int row, int column, const std::string& text) override;
  int AppendRow(const std::string& first_cell, int image) override;
  int Image(int row) override;
  uint32_t ItemData(int row) override;
  void SetImageAndData(int row, int image, uint32_t data) override;
  void DeleteRow(int row) override;
  void DeleteAllRows() override;
  int ColumnWidth(int column) override;
  void SetColumnWidth(int column, int pixels) override;
  std::vector<Row> Rows();

 private:
  std::mutex mu_;
  std::vector<Row> rows_;
  int widths_[kResultColumns] = {};
};

class FakeHostCombo : public HostCombo {
 public:
  int Count() override;
  HostEntry Entry(int index) override;
  int FindExact(const std::string& text) override;
  int Add(const std::string& text, uint32_t data) override;
  void Insert(int index, const std::string& text, uint32_t data) override;
  void Delete(int index) override;
  void Reset() override;
  int CurrentSelection() override;
  void SetCurrentSelection(int index) override;
  std::string EditText() override;
  void SetEditText(const std::string& text);  // as if typed: no selection
  std::vector<HostEntry> Entries();

 private:
  std::mutex mu_;
  std::vector<HostEntry> entries_;
  int current_ = -1;
  std::string edit_;
};

// The main window in memory. Commands go to the handler the test installs.
class FakeWindow : public MainWindowPort {
 public:
  ResultList& List() override { return list; }
  HostCombo& Combo() override { return combo; }
  void SetStatusText(const std::string& text, bool paint_now = false) override;
  void EnableToolbarButton(int command, bool enable) override;
  bool IsToolbarButtonEnabled(int command) override;
  void SetToolbarButtonImage(int command, int image) override;
  void SendCommand(int command) override;
  void WaitServingWorkers(const std::function<bool()>& done) override;
  void RunOnWindowThread(const std::function<void()>& fn) override;

  std::string Status();
  std::vector<std::string> StatusHistory();
  int ButtonImage(int command);

  FakeResultList list;
  FakeHostCombo combo;
  std::function<void(int)> on_command;
  std::atomic<int> window_calls{0};  // RunOnWindowThread calls so far

 private:
  std::mutex mu_;
  std::recursive_mutex window_mu_;
  std::vector<std::string> statuses_;
  std::map<int, bool> enabled_;
  std::map<int, int> images_;
};

}  // namespace zl::test
