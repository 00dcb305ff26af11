#pragma once

// Starting the desktop host's executable in place of this process. It uses the C library only:
// the program's small front calls it before any drawing library is loaded.

namespace tirelo {

// Replaces this process with `program`, giving it `argv` (null-terminated). A stop signal
// arriving from here on waits, blocked across the exec, until the desktop host's loop takes it:
// it ends the host cleanly, never half-started. Returns only when the exec failed, with errno
// set and the signal mask as it was.
void execDesktopHost(const char* program, char* const* argv);

} // namespace tirelo
