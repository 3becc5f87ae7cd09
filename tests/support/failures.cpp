// The harness's faults, in a test program: the current test fails.
#include <gtest/gtest.h>

#include "support/run.h"

void harnessFault(const std::string& what) {
    ADD_FAILURE() << what;
}
