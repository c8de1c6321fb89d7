// Whether the test process is idle: every thread but the caller blocked (none runnable, none
// that ran since the last look), every thread of the peer programs it started blocked too, and
// no byte in flight through a pseudo-terminal of the tests.
// Then nothing can happen any more without outside help (the test, or time passing), which
// makes "it does not happen" a certainty rather than a short real wait.
#pragma once

#include <sys/types.h>

#include <vector>

// One look: true when the process is idle right now. The caller and the watchers do not count,
// nor the threads set aside: those the caller knows will do nothing until it acts itself (a
// sleeper on the virtual clock, which only the clock's next move can wake).
bool IsProcessIdle(const std::vector<pid_t>& setAside = {});

// Waits until the process is idle, at most the hang guard; false when it never was.
bool WaitUntilProcessIdle();

// A watcher is a thread that only looks (the automatic clock's): it is left out of every look.
void AddIdleWatcher(pid_t tid);
void RemoveIdleWatcher(pid_t tid);

// A program that the test started as the other end of a link (a file receiver): its threads
// count in every look (with those of the programs it starts), so nothing is idle while it works.
// Remove it before it is reaped.
void AddIdlePeerProcess(pid_t pid);
void RemoveIdlePeerProcess(pid_t pid);

// A peer that waits on a real-time timer of its own (lrzsz's rx answers an end of transmission
// only after a second of silence) looks idle while it will still act: the test holds the
// process busy meanwhile. Every hold is released once.
void HoldBusy();
void ReleaseBusy();

// Pseudo-terminal ends of the tests: bytes written to one end reach the other through the
// kernel's own worker, so a look at an idle process first pushes them through (a poll does).
void RegisterPseudoTerminal(int fd);
void UnregisterPseudoTerminal(int fd);
