// Prints a window command as its number in test messages.
#pragma once

#include <ostream>

#include "core/command_ids.h"

namespace zl {

inline std::ostream& operator<<(std::ostream& out, CommandId command) {
  return out << static_cast<int>(command);
}

}  // namespace zl
