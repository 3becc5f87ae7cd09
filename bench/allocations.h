// Counts every allocation of the process: operator new wherever it is
// called, and malloc, calloc and realloc as the program's own code calls
// them (the benchmark links them wrapped).
#pragma once

long allocationCount();
