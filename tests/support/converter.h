// The converter's state for unit tests: put back to the start of a run
// before and after every test, and helpers to look at what it wrote.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/midibytes.h"

class midiFile;

// Every table and counter as at program start, every XM channel free
// (chNote 0xFF), no pattern buffer, and no instrument numbered by the bank.
void resetConverter();

class converterTest : public ::testing::Test {
protected:
    void SetUp() override { resetConverter(); }
    void TearDown() override { resetConverter(); }
};

// The packed rows of the pattern being filled, behind its header.
bytes pendingPattern();

// Reads MIDI bytes into m, as the driver reads the input file.
void load(midiFile& m, const bytes& midi);

// For death tests, which see standard error only: the program's messages
// go to standard output.
void stdoutToStderr();
// A regular expression that matches exactly text.
std::string exactly(const std::string& text);
