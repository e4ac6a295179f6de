#pragma once

#include <functional>

// Deferred calls for the main thread: what is queued runs on a later turn of
// the host's run loop, after the current event has been handled. Any thread
// may queue; only the main thread runs them.
void HostPerformOnMainThread(std::function<void()> call);
// Runs the calls queued before this run started, in order; calls they queue
// wait for the next run. Returns how many ran.
int HostRunMainThreadCalls();
int HostPendingMainThreadCalls();
void HostDiscardMainThreadCalls();
