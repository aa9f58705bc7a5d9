// The program's entry: the Qt application, the main window, and the clean end.
#pragma once

namespace zl {

int RunZephlink(int argc, char** argv);

}  // namespace zl
