// The converter's state for unit tests: put back to the start of a run
// before and after every test, helpers to look at what it wrote, and a
// whole conversion run in process.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/run.h"
#include "tools/midibytes.h"

class midiFile;

// Every table and counter as at program start, every XM channel free
// (chNote 0xFF), no pattern buffer, no instrument numbered by the bank, and
// no module file begun.
void resetConverter();

class converterTest : public ::testing::Test {
protected:
    void SetUp() override { resetConverter(); }
    void TearDown() override { resetConverter(); }
};

// The packed rows of the pattern being filled, behind its header.
bytes pendingPattern();

// For death tests, which see standard error only: the program's messages
// go to standard output.
void stdoutToStderr();
// A regular expression that matches exactly text.
std::string exactly(const std::string& text);

// Finishes the module the writer is filling in out, as a conversion does
// after pass 2. Answers the standard output of the tail rows and the patch.
std::string finishCapturingPatch(FILE* out, const char* fileName);

struct conversion {
    std::string out;  // standard output of the passes, the patterns and the patch
    bytes module;
};

// The whole conversion over MIDI bytes, as the program runs it after the
// dialogue, in a temporary directory that holds the minimal data set, with
// the output file "song.xm".
conversion convertInProcess(const bytes& midi, int rowsPerQuarter, int octaves = 0);

// Expected XM bytes.
bytes le16(uint16_t value);
bytes le32(uint32_t value);
// A text field of the given width, NUL-padded.
bytes padded(const std::string& text, size_t width);

struct headerFields {
    std::string name;
    uint16_t channels;
    uint16_t songLength;  // also the order table's entries 0, 1, ...
    uint16_t instruments;
};
// The module header as the converter writes it.
bytes moduleHeader(const headerFields& h);
// A stored pattern of 64 rows; the rows not given hold `channels` empty cells.
bytes storedPattern(int channels, const std::map<int, bytes>& rows);
