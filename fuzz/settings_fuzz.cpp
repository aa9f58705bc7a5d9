// The settings load and save. Whatever ZEPHLINK.INI and SERVER.CFG hold, a load, a save over the
// same file and a second load give the same drop-down, selection and values; and a save of any
// drop-down into a new file loads back as the same hosts (each text up to its first comma).
#include <fuzzer/FuzzedDataProvider.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/memory_host_combo.h"
#include "fuzz_check.h"
#include "platform/profile_file.h"
#include "platform/utf8_text.h"
#include "settings/settings_store.h"

namespace {

using zl::MemoryHostCombo;

bool SameEntries(const std::vector<zl::HostEntry>& a, const std::vector<zl::HostEntry>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].text != b[i].text || a[i].data != b[i].data) return false;
  return true;
}

void LoadSaveLoad(const std::string& settings_text, const std::string& server_text) {
  const zl::ProfileFile servers = zl::ProfileFile::Parse(server_text);
  zl::ProfileFile file = zl::ProfileFile::Parse(settings_text);
  MemoryHostCombo first;
  zl::ProbeSettings settings;
  std::atomic<uint16_t> advanced{0};
  const zl::LoadedSettings loaded = zl::LoadSettings(file, servers, first, settings, advanced);

  zl::SaveValues values;
  values.window = loaded.window;
  values.advanced = advanced.load();
  values.current_text = first.EditText();
  for (int c = 0; c < zl::kResultColumns; ++c)
    values.column_widths_du[c] = loaded.column_widths_du[c].value_or(0);
  zl::SaveSettings(file, first, settings, values);

  MemoryHostCombo second;
  zl::ProbeSettings settings2;
  std::atomic<uint16_t> advanced2{0};
  const zl::LoadedSettings reloaded =
      zl::LoadSettings(zl::ProfileFile::Parse(file.Text()), servers, second, settings2, advanced2);
  ZL_FUZZ_CHECK(SameEntries(first.Entries(), second.Entries()));
  ZL_FUZZ_CHECK(first.CurrentSelection() == second.CurrentSelection());
  ZL_FUZZ_CHECK(first.EditText() == second.EditText());
  ZL_FUZZ_CHECK(settings.Snapshot() == settings2.Snapshot());
  ZL_FUZZ_CHECK(advanced.load() == advanced2.load());
  ZL_FUZZ_CHECK(reloaded.window.width == loaded.window.width);
  ZL_FUZZ_CHECK(reloaded.window.height == loaded.window.height);
  ZL_FUZZ_CHECK(reloaded.window.left == loaded.window.left);
  ZL_FUZZ_CHECK(reloaded.window.top == loaded.window.top);
  for (int c = 0; c < zl::kResultColumns; ++c)
    ZL_FUZZ_CHECK(reloaded.column_widths_du[c] == values.column_widths_du[c]);
  for (const zl::HostEntry& e : second.Entries()) ZL_FUZZ_CHECK(!e.text.empty());
}

void SaveIntoNewFile(const std::vector<zl::HostEntry>& entries) {
  MemoryHostCombo combo;
  for (const zl::HostEntry& e : entries) combo.Add(e.text, e.data);
  zl::ProfileFile file;
  zl::ProbeSettings settings;
  zl::SaveSettings(file, combo, settings, zl::SaveValues{});

  // What the load must give: the first ten storable user hosts, each cut to the longest value (in
  // characters) and up to its first comma, those with no text left and repeats (letter case
  // ignored) passed over.
  MemoryHostCombo expected;
  int saved = 0;
  for (const zl::HostEntry& e : entries) {
    if (e.data != 0 || !zl::IsStorableHostText(e.text)) continue;
    if (saved++ == 10) break;
    const std::string text = zl::CutUtf8(e.text, zl::kProfileValueMax).substr(0, e.text.find(','));
    if (zl::IsStorableHostText(text) && expected.FindExact(text) < 0) expected.Add(text, 0);
  }
  // Every line of the new file is one of ours: no CR or LF inside a line.
  const std::string text = file.Text();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') ZL_FUZZ_CHECK(i + 1 < text.size() && text[i + 1] == '\n');
    if (text[i] == '\n') ZL_FUZZ_CHECK(i > 0 && text[i - 1] == '\r');
  }

  MemoryHostCombo loaded;
  std::atomic<uint16_t> advanced{0};
  zl::LoadSettings(zl::ProfileFile::Parse(text), zl::ProfileFile(), loaded, settings, advanced);
  ZL_FUZZ_CHECK(SameEntries(loaded.Entries(), expected.Entries()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<zl::HostEntry> entries;
  const int count = input.ConsumeIntegralInRange(0, 14);
  for (int i = 0; i < count; ++i) {
    const bool server = input.ConsumeIntegralInRange(0, 3) == 0;
    entries.push_back({input.ConsumeRandomLengthString(300), server ? 0x80u : 0u});
  }
  const std::string server_text = input.ConsumeRandomLengthString(2048);
  const std::string settings_text = input.ConsumeRemainingBytesAsString();
  SaveIntoNewFile(entries);
  LoadSaveLoad(settings_text, server_text);
  return 0;
}
