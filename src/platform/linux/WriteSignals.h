#pragma once

namespace platform {

// SIGPIPE and SIGXFSZ ignored for the whole run, from the first line of main: a reader of standard
// error that goes away (`brindlecoved 2>&1 | head`) or a file size limit would otherwise end the
// program between two feeds, leaving the board unfed and no end record. The write fails with EPIPE
// or EFBIG instead, and every writer checks its writes: a line to a closed standard error is
// dropped.
void IgnoreWriteSignals();

// The two back to their defaults in a child about to exec a program of its own, which expects
// them so (an ignored signal stays ignored across exec). Safe between fork and exec.
void RestoreWriteSignals();

} // namespace platform
