// Inputs the fuzz targets found, replayed by both programs: each ends as
// its case says, whole output and exit status.
#include <gtest/gtest.h>

#include <string>

#include "support/bank.h"
#include "support/run.h"

namespace {

struct finding {
    const char* name;
    const char* file;    // in fuzz/findings/
    std::string after;   // the output after the dialogue
    int status;
};

const finding kFindings[] = {
    // A track whose delta time runs on through a row of 0xFF bytes: the
    // merge would choose a track with no event. Refused before any pass.
    {"EndlessDelta", "endless-delta.mid",
     "Invalid MIDI file format.\nThe MIDI file holds a delta time beyond the MIDI format's range.\n",
     1},
};

void PrintTo(const finding& f, std::ostream* os) {
    *os << f.name;
}

class FuzzFindings : public ::testing::TestWithParam<finding> {};

TEST_P(FuzzFindings, EndAsTheProgramMayEnd) {
    const finding& f = GetParam();
    tempDir dir;
    putShippedData(dir);
    dir.write("song.mid", readFile(std::string(SONAFEX_SOURCE_DIR "/fuzz/findings/") + f.file));
    runResult r = runProgram(kConvert, dir, "song.mid\n\n8\n0\n");
    EXPECT_EQ(r.out, dialogue("song.xm") + f.after);
    EXPECT_EQ(r.status, f.status);
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzFindings, ::testing::ValuesIn(kFindings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
