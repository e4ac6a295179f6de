#pragma once
// Children of a test in process groups of their own, ended with the test.
//
// A child started here leads a new process group, so it and whatever it starts
// end together. The group ends when the test ends it or sees its leader end,
// when the test program exits, and when a termination signal (SIGTERM, SIGINT,
// SIGHUP, SIGQUIT) ends the program. A program killed outright (SIGKILL, as
// CTest's time-out does) cannot act: a child started from its main thread is
// then killed by the kernel. The program itself takes SIGTERM when its parent
// (CTest) dies, so killing CTest ends its tests and their children too.
#include <sys/types.h>

namespace testsupport
{

// fork() whose child leads a group of its own (see above): 0 in the child, the
// child's id in the parent, -1 when no child could be made. The child may only
// make async-signal-safe calls before it execs or _exits.
pid_t forkInGroup();

// Whether the group's leader has ended, without waiting. When it has, the rest
// of its group is ended, the leader reaped and `status` set to its wait status.
bool groupLeaderEnded(pid_t leader, int& status);

// Waits for the group's leader to end, then ends the rest of its group and
// reaps the leader; the wait status.
int waitGroup(pid_t leader);

// Ends the whole group (SIGKILL) and reaps its leader; the wait status.
int endGroup(pid_t leader);

} // namespace testsupport
