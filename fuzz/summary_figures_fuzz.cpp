// A summary's packed jitter and bursts as a record file holds them (it may come from anywhere):
// any bytes unpack or are refused, never read past their end; what unpacks packs again into
// bytes that unpack to the same figures.
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "record/summary_row.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  zl::Jitter jitter;
  zl::LossBursts bursts;
  if (!zl::UnpackSummaryFigures(bytes, 7, &jitter, &bursts)) return 0;
  zl::Jitter again;
  zl::LossBursts bursts_again;
  ZL_FUZZ_CHECK(
      zl::UnpackSummaryFigures(zl::PackSummaryFigures(jitter, bursts), 7, &again, &bursts_again));
  ZL_FUZZ_CHECK(again == jitter && bursts_again == bursts);
  ZL_FUZZ_CHECK(jitter.probes == 7 && bursts.probes == 7);
  return 0;
}
