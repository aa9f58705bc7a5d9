// Worker threads that must not compete with the window run at the lowest normal priority.
#pragma once

namespace zl {

// Lowers the calling thread's scheduling priority (nice 10).
void LowerThreadPriority();

}  // namespace zl
