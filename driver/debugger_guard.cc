/*
 * Clears the kernel's dumpable flag for the whole calling process.
 */
#include "driver/debugger_guard.h"

#include <sys/prctl.h>

namespace vormak {

void guardAgainstDebuggers() { prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

}  // namespace vormak
