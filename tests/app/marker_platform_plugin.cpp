// A Qt platform plugin named "x" that only proves it was loaded: when the dynamic linker maps it,
// it writes the process's effective capabilities to the file that ZL_PLUGIN_MARKER names. Qt
// maps a plugin whose metadata matches what it looks for, before it asks the plugin for
// anything, so a program that loads it at all has handed it whatever privilege it holds.
#include <QObject>
#include <QtPlugin>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

__attribute__((constructor)) void WriteMarker() {
  const char* path = std::getenv("ZL_PLUGIN_MARKER");
  if (path == nullptr) return;
  FILE* status = std::fopen("/proc/self/status", "r");
  FILE* out = std::fopen(path, "a");
  if (out == nullptr) {
    if (status != nullptr) std::fclose(status);
    return;
  }
  char line[256];
  while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "CapEff:", 7) == 0) std::fputs(line, out);
  }
  std::fputs("loaded\n", out);
  std::fclose(out);
  if (status != nullptr) std::fclose(status);
}

}  // namespace

class MarkerPlatformPlugin : public QObject {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3" FILE
                        "marker_platform_plugin.json")
};

#include "marker_platform_plugin.moc"
