// Whether the test process is idle: every thread but the caller blocked (none runnable, none
// that ran since the last look) and no byte in flight through a pseudo-terminal of the tests.
// Then nothing can happen any more without outside help (the test, or time passing), which
// makes "it does not happen" a certainty rather than a short real wait.
#pragma once

#include <sys/types.h>

// One look: true when the process is idle right now. The caller and the watchers do not count.
bool IsProcessIdle();

// Waits until the process is idle, at most the hang guard; false when it never was.
bool WaitUntilProcessIdle();

// A watcher is a thread that only looks (the automatic clock's): it is left out of every look.
void AddIdleWatcher(pid_t tid);
void RemoveIdleWatcher(pid_t tid);

// Pseudo-terminal ends of the tests: bytes written to one end reach the other through the
// kernel's own worker, so a look at an idle process first pushes them through (a poll does).
void RegisterPseudoTerminal(int fd);
void UnregisterPseudoTerminal(int fd);
