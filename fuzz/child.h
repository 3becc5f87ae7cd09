// One fuzz input run in a child process, for code that ends the process by
// design (exit after a refusal, abort after the program's own messages).
// The child's coverage is copied back however it ends by exit, return or
// abort, so libFuzzer still learns from it.
#pragma once

#include <functional>

// Runs body in a child whose working directory is a fresh empty directory
// and whose standard output goes to a file outside it (both removed
// afterwards), so that nothing the run writes can touch it. Returns when the
// child ended as the program may end: with exit status 0, 1 or 2 (body's
// result or the program's own exit), or by abort right after one of the
// messages that announce an abnormal end by design. Anything else, a
// sanitizer report, another signal or a hang, is reported and traps, so
// that libFuzzer keeps the input.
void runInChild(const std::function<int()>& body);
