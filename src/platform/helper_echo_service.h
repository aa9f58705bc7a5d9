// The echo service through the probe helper (zephlink-probe), for systems where the kernel's
// unprivileged ICMP sockets are closed to the user: each handle starts a helper of its own and
// asks it for echoes over a socket pair. The helper, not Zephlink, holds the raw-socket right.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/echo_service.h"

namespace zl {

class HelperEchoService : public EchoService {
 public:
  // `helper_paths`: where to look for the program, first found wins; absolute paths only.
  explicit HelperEchoService(std::vector<std::string> helper_paths)
      : helper_paths_(std::move(helper_paths)) {}
  // Null when no helper starts or it has neither family's socket.
  std::unique_ptr<EchoHandle> Open() override;

 private:
  std::vector<std::string> helper_paths_;
};

// The helper's file name, beside the program in the build tree and in the installed library
// folder (lib/zephlink, as the chart module).
inline constexpr char kProbeHelperFile[] = "zephlink-probe";

// Where the program finds its helper: beside itself, then the installed library folder
// (lib/zephlink) relative to its own folder (`executable_directory`, ending in '/').
std::vector<std::string> ProbeHelperPathsFor(const std::string& executable_directory);
std::vector<std::string> DefaultProbeHelperPaths();

}  // namespace zl
