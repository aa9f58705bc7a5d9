// The probes' rows: whatever bytes a reverse lookup answers with, a ping's and a hop's row keep
// the name in the first cell and the address, hop and round trip in theirs, and no cell holds a
// control character (C0, DEL, C1 in UTF-8) that would move a cell, break a line or reach a
// terminal.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "core/memory_result_list.h"
#include "fuzz_check.h"
#include "platform/utf8_text.h"
#include "probe/result_row.h"

namespace {

bool HoldsControl(const std::string& cell) {
  for (size_t i = 0; i < cell.size(); ++i) {
    const auto byte = static_cast<unsigned char>(cell[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < cell.size() && static_cast<unsigned char>(cell[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(cell[i + 1]) <= 0x9F)
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  zl::EchoResult answer;  // a ping's answer, and a trace's HopReport
  answer.address = zl::IpAddress::FromV4(input.ConsumeIntegral<uint32_t>());
  answer.rtt_ms = input.ConsumeIntegral<uint16_t>();
  answer.hop = input.ConsumeIntegralInRange<uint32_t>(1, 255);
  answer.has_name = input.ConsumeBool();
  answer.host_name = input.ConsumeRemainingBytesAsString();

  const std::string printable = zl::PrintableName(answer.host_name);
  ZL_FUZZ_CHECK(!HoldsControl(printable));
  if (!HoldsControl(answer.host_name)) ZL_FUZZ_CHECK(printable == answer.host_name);

  zl::MemoryResultList list;
  list.AppendRow(zl::PingRow(answer));
  list.AppendRow(zl::HopRow(answer));
  ZL_FUZZ_CHECK(list.RowCount() == 2);
  const std::string address = zl::AddressText(answer.address) + " ";
  const std::string rtt = std::to_string(answer.rtt_ms) + "ms";
  for (int row = 0; row < 2; ++row) {
    ZL_FUZZ_CHECK(list.CellText(row, zl::kColAddress) == address);
    ZL_FUZZ_CHECK(list.CellText(row, zl::kColPingTime) == rtt);
    for (int column = 0; column < zl::kResultColumns; ++column)
      ZL_FUZZ_CHECK(!HoldsControl(list.CellText(row, column)));
  }
  const std::string name = answer.has_name && !answer.host_name.empty()
                               ? printable + " "
                               : std::string(zl::kUnknownHost) + " ";
  ZL_FUZZ_CHECK(list.CellText(0, zl::kColHostName) == zl::CutUtf8(name, 259));
  ZL_FUZZ_CHECK(
      list.CellText(1, zl::kColHostName) ==
      zl::CutUtf8(answer.host_name.empty() ? std::string(zl::kUnknownHost) + " " : printable + " ",
                  259));
  ZL_FUZZ_CHECK(list.CellText(0, zl::kColHop) == " ");
  ZL_FUZZ_CHECK(list.CellText(1, zl::kColHop) == std::to_string(answer.hop));
  return 0;
}
