// The job the program runs in: whether a shell could continue it after a
// stop, and stopping it as the terminal's Ctrl-Z would.
#ifndef DIRVEX_TERMINAL_JOB_CONTROL_H_
#define DIRVEX_TERMINAL_JOB_CONTROL_H_

namespace dirvex::job {

// True when no shell could continue this job after a stop: its process
// group is orphaned, as the group of a session leader is (tmux
// new-session dirvex, xterm -e dirvex), or as far as the chain of this
// process's parents tells, none of them in another group of this session.
// Unknown counts as not orphaned; the system then drops a stop.
bool orphaned();

// Stops the whole job with SIGTSTP, as the terminal's Ctrl-Z would; the
// handler puts the terminal back first. Returns once the job is continued,
// or at once when the system drops the stop.
void stop();

}  // namespace dirvex::job

#endif  // DIRVEX_TERMINAL_JOB_CONTROL_H_
