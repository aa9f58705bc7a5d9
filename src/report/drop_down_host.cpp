#include "report/drop_down_host.h"

#include <atomic>

#include "core/probe_settings.h"
#include "serverlist/nearest_server.h"
#include "settings/settings_store.h"

namespace zl {

std::string DropDownHost(const DataFiles& files, HostCombo& combo, long bias_minutes) {
  // The settings are read along with the hosts; the Link Test puts its own in their place.
  ProbeSettings settings;
  std::atomic<uint16_t> advanced{0};
  LoadSettings(files, combo, settings, advanced);
  if (combo.CurrentSelection() < 0) SelectNearestServer(combo, bias_minutes);
  return combo.EditText();
}

}  // namespace zl
