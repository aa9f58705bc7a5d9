// Zephlink: tells a Morvane player how good the network link to the game's servers is.
#include <sys/auxv.h>
#include <unistd.h>

#include "app/ui/application.h"

int main(int argc, char** argv) {
  // The kernel runs a program in secure mode when it gains privilege on start (setuid, or a file
  // capability such as cap_net_raw). Qt loads plugins that the environment and the command line
  // name, and only looks for setuid: under a file capability those plugins would run with it.
  // The raw-socket right belongs to the probe helper alone, so refuse before Qt is touched.
  if (getauxval(AT_SECURE) != 0) {
    static constexpr char kRefusal[] =
        "zephlink must not carry file capabilities; see zephlink(1)\n";
    if (write(STDERR_FILENO, kRefusal, sizeof kRefusal - 1) < 0) return 1;
    return 1;
  }
  return zl::RunZephlink(argc, argv);
}
