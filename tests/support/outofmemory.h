// Checks that a piece of code ends the program the way a failed allocation
// does: "Not enough memory!\n" on standard output, then an abnormal end.
#pragma once

#include <functional>

void expectOutOfMemory(const std::function<void()>& run);
