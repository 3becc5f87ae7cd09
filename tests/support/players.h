// Proof against players nobody here wrote: every module a test produces is
// loaded and played to its end by libxmp and by libopenmpt.
#pragma once

#include <gtest/gtest.h>

#include "tools/midibytes.h"

// Succeeds when both libraries load the module, report the channel,
// pattern, order and instrument counts its header states, libopenmpt logs
// nothing beyond the quirks the program writes on purpose, and each renders
// the song to its end in the time its rows and tempo cells give (within 1%).
::testing::AssertionResult playsInBothPlayers(const bytes& module);
