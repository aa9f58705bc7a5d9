// SERVER.CFG as the drop-down is filled from it, and the choice of the server nearest in time
// zone: whatever the file holds, every entry offered has text without control characters, no
// text is offered twice, and the chosen index is in range and truly nearest.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/case_folding.h"
#include "core/memory_host_combo.h"
#include "fuzz_check.h"
#include "platform/profile_file.h"
#include "platform/utf8_text.h"
#include "serverlist/nearest_server.h"
#include "serverlist/server_file.h"

namespace {

// Hours between two zones on the circle of -12..+12, where +12 and -12 are neighbours.
int Distance(long local, int offset) {
  const int forward = static_cast<int>(((local - offset) % 25 + 25) % 25);
  return std::min(forward, 25 - forward);
}

void CheckNearest(zl::MemoryHostCombo combo, long bias_minutes) {
  const int chosen = zl::SelectNearestServer(combo, bias_minutes);
  ZL_FUZZ_CHECK(chosen >= -1 && chosen < combo.Count());
  long local = std::clamp(bias_minutes / -60, -12L, 12L);
  int best = 25;
  for (const zl::HostEntry& e : combo.Entries()) {
    const int offset = static_cast<int16_t>(e.data >> 16);
    if (offset == 0 || offset > 12 || offset < -12) continue;
    best = std::min(best, Distance(local, offset));
  }
  if (best == 25) {
    ZL_FUZZ_CHECK(chosen == -1);
    return;
  }
  ZL_FUZZ_CHECK(chosen >= 0);
  ZL_FUZZ_CHECK(combo.CurrentSelection() == chosen);
  const int offset = static_cast<int16_t>(combo.Entry(chosen).data >> 16);
  ZL_FUZZ_CHECK(offset != 0 && offset >= -12 && offset <= 12);
  ZL_FUZZ_CHECK(Distance(local, offset) == best);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const long bias = input.ConsumeIntegralInRange<long>(-1440, 1440);
  const zl::ProfileFile file = zl::ProfileFile::Parse(input.ConsumeRemainingBytesAsString());

  zl::MemoryHostCombo combo;
  zl::AddGameServers(file, combo);
  const std::vector<zl::HostEntry> entries = combo.Entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    const zl::HostEntry& e = entries[i];
    ZL_FUZZ_CHECK(!e.text.empty() && zl::Utf8Characters(e.text) <= zl::kProfileValueMax);
    ZL_FUZZ_CHECK(e.text.find(',') == std::string::npos);
    for (char c : e.text) {
      const unsigned char u = static_cast<unsigned char>(c);
      ZL_FUZZ_CHECK(u >= 0x20 && u != 0x7F);
    }
    ZL_FUZZ_CHECK((e.data & 0xFFFF) == 0x80);
    for (size_t j = 0; j < i; ++j)
      ZL_FUZZ_CHECK(!zl::SameTextIgnoringCase(entries[j].text, e.text));
  }
  CheckNearest(combo, bias);
  CheckNearest(combo, -780);  // UTC+13, beyond the circle
  CheckNearest(combo, 0);
  return 0;
}
