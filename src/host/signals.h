// The signals that end the program. Every catchable signal that comes from
// outside and whose default ends the process (SIGHUP, SIGINT, SIGTERM, the
// user, timer and real-time signals, ...) first puts the terminal back and
// then ends the process as the signal would have. After defer() such a
// signal is only kept, for the run to stop at (caught()); a second one
// while one is kept ends the process at once. A call that waits (a slow
// device, a FIFO) returns with EINTR when one comes: the handlers are
// installed without SA_RESTART. Signals that were ignored (or handled)
// when the program started stay so; SIGPIPE is ignored, so that a write to
// a closed pipe fails as a write; faults (SIGSEGV and the like) are left
// alone. Why: doc/design.md, "Ending signals while the files are written".
#ifndef DIRVEX_HOST_SIGNALS_H_
#define DIRVEX_HOST_SIGNALS_H_

namespace dirvex::signals {

// What must be undone before the process ends by a signal. It is called in
// a signal handler, so it may only make async-signal-safe calls.
using RestoreFunction = void (*)() noexcept;

// Puts the handlers in place; a second call does nothing.
void install();

// Sets the function that puts the terminal back (nullptr: none).
void setRestore(RestoreFunction restore) noexcept;

// From now on an ending signal is kept instead of ending the process.
void defer() noexcept;

// The first ending signal kept since defer(), or 0.
int caught() noexcept;

// True once an ending signal is kept: a file operation that waits gives
// up, and what the run can still write is written without waiting.
inline bool interrupted() noexcept { return caught() != 0; }

// Waits until `fd` (opened without blocking) can take a write; false once
// an ending signal is kept, also one that came just before the wait: the
// ending signals stay blocked from the look at the kept one until the wait
// itself lets them in.
bool waitUntilWritable(int fd) noexcept;

// Ends the keeping; a signal kept meanwhile ends the process now.
void release() noexcept;

// Ends the process by `sig`: the terminal put back, the signal's default
// action restored and unblocked, the signal raised.
[[noreturn]] void endBy(int sig) noexcept;

// Ends the process as Ctrl-C typed at `terminal` in its usual mode would:
// when the process group is the terminal's foreground group, SIGINT goes to
// the whole group, so that a script that runs the program (in a loop, say)
// is interrupted with it; otherwise to this process alone. Either way the
// process ends by SIGINT, as endBy(SIGINT).
[[noreturn]] void endByInterrupt(int terminal) noexcept;

// For a write that failed with EPIPE, its reader gone: when SIGPIPE was at
// its default action when install() ran, ends the process by SIGPIPE, as
// the write would have without the program's ignoring it; otherwise (the
// caller ignored it) returns, and the failure is told.
void brokenPipe() noexcept;

}  // namespace dirvex::signals

#endif  // DIRVEX_HOST_SIGNALS_H_
