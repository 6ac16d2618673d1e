#pragma once

#include <chrono>
#include <string>

namespace pokopon {

// Ending the process for sure. A thread stuck in a read on a hung network mount, or in a
// sound server that stopped answering, cannot be stopped or joined; if the program waited
// for it, it would stay behind after its window has gone, holding its single-instance lock,
// and the next start would find nobody to answer.

// Ends the process at once with status, running no destructors or exit handlers (the
// program writes no files at the end). Standard output is flushed first.
[[noreturn]] void endProcess(int status);

// From now on, the process ends with status after grace at the latest, whatever its threads
// are doing; lastWords (one line, may be empty) go to standard error if it comes to that.
// The caller goes on shutting down and calls endProcess() when done.
void endProcessWithin(int status, std::chrono::milliseconds grace, std::string lastWords);

// Asks another process of this user to end (SIGTERM, and SIGCONT so that a stopped one
// acts on it), or makes it end (SIGKILL). False when there is no such process to signal.
bool askProcessToEnd(long long pid);
bool forceProcessToEnd(long long pid);

}  // namespace pokopon
