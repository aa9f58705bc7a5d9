// Zephlink: tells a Morvane player how good the network link to the game's servers is.
#include "app/ui/application.h"

int main(int argc, char** argv) { return zl::RunZephlink(argc, argv); }
