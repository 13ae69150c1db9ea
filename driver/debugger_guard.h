#pragma once

namespace vormak {

/// Makes the process non-dumpable: other processes of the same user can no
/// longer trace it or read its memory, and it leaves no core dump. Unlike
/// making the parent its tracer, this never stops the robot on a signal.
void guardAgainstDebuggers();

}  // namespace vormak
