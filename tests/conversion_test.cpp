// Complete conversions end to end: the real program from the first answer to
// the appended instruments, its whole standard output, every file afterwards,
// and the module as the XM format reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/players.h"
#include "support/run.h"
#include "support/xmreader.h"
#include "tools/midibytes.h"

namespace {

constexpr int kKeyOff = 97;
constexpr int kMidiToXm = -11;
// What a run prints from the first pass on, for a song on that many
// channels that begins that many patterns; program 0 plays sample 0 of the
// minimal data set, and a line end closes the list of instruments.
std::string converting(int channels, int patternsBegun) {
    return kPass1 + "Using " + std::to_string(channels) + " channels in XM file.\n" +
           patternMessages(patternsBegun) +
           (channels != 0 ? "Saving instrument #1 (Sample 0)...\n" : "") + "\n";
}

struct ConversionCase {
    const char* what;
    bytes midi;
    fileList before;  // besides the data set and song.mid
    std::string input;
    std::string out;         // the overwrite echo marked
    std::string moduleFile;  // where the module lands, as the directory holds it
    // What the module holds.
    std::string moduleName;
    uint16_t channels;
    int firstNote;  // the cell of channel 0 in row 0; 0 for a song without notes
    int keyOffRow;  // the row of channel 0's key-off in pattern 0
    int patternsBegun;
};

std::vector<ConversionCase> conversionCases() {
    const bytes none = smf(0, 96, {track().text(0, "no notes")});
    return {
        {"one note, one octave up", chordSong({60}), {}, "song\n\n8\n1\n",
         dialogue("song.xm", "", "Transposing 1 octave(s) up.\n") + converting(2, 2), "song.xm",
         "song.xm", 2, 60 + 12 + kMidiToXm, 8, 2},
        {"rows and octaves limited", chordSong({60}), {}, "song\nout\n33\n-9\n",
         dialogue("song.xm", kRowsHigh, "Transposing 4 octave(s) down.\n") + converting(2, 2),
         "out.xm", "out.xm", 2, 60 - 48 + kMidiToXm, 32, 2},
        {"five channels take six", chordSong(notesFrom(60, 5)), {}, "song\n\n8\n0\n",
         dialogue("song.xm") + converting(6, 2), "song.xm", "song.xm", 6, 60 + kMidiToXm, 8, 2},
        {"32 channels", chordSong(notesFrom(30, 32)), {}, "song\n\n8\n0\n",
         dialogue("song.xm") + converting(32, 2), "song.xm", "song.xm", 32, 30 + kMidiToXm, 8, 2},
        {"no notes", none, {}, "song\n\n8\n0\n", dialogue("song.xm") + converting(0, 1),
         "song.xm", "song.xm", 0, 0, 0, 1},
        {"over an existing module of another case in a DOS directory", chordSong({60}),
         {{"Songs/OUT.XM", toBytes("old module")}}, "song\nsongs\\out.xm\ny\n8\n0\n",
         kBanner + outputQuestion("song.xm") + overwriteQuestion("songs\\out.xm") + echo('y') +
             questions("", kNoTranspose) + converting(2, 2),
         "Songs/OUT.XM", "songs\\out.xm", 2, 60 + kMidiToXm, 8, 2},
    };
}

// One case; a module that does not read ends the case, not the whole table.
void checkConversion(const ConversionCase& c) {
    SCOPED_TRACE(c.what);
    tempDir dir;
    putMinimalData(dir);
    dir.write("song.mid", c.midi);
    for (const auto& [name, content] : c.before) {
        dir.write(name, content);
    }
    fileMap expectedFiles = dir.files();
    runResult r = runProgram(kConvert, dir, c.input);
    EXPECT_EQ(r.out, forThisBuild(c.out));
    EXPECT_EQ(r.status, 0);

    fileMap files = dir.files();
    xmModule module;
    ASSERT_EQ(readXm(files[c.moduleFile], module), "");
    EXPECT_TRUE(playsInBothPlayers(files[c.moduleFile]));
    EXPECT_EQ(module.moduleName, c.moduleName + std::string(20 - c.moduleName.size(), '\0'));
    EXPECT_EQ(module.channels, c.channels);
    // The last pattern begun is counted in the song but never stored.
    EXPECT_EQ(module.songLength, c.patternsBegun);
    EXPECT_EQ(module.patternCount, c.patternsBegun - 1);
    // The used instrument, if any, then the twelve credit lines.
    EXPECT_EQ(module.instrumentCount, c.firstNote != 0 ? 13 : 12);
    if (c.firstNote != 0) {
        EXPECT_EQ(module.cell(0, 0, 0).note, c.firstNote);
        EXPECT_EQ(module.cell(0, c.keyOffRow, 0).note, kKeyOff);
    }
    expectedFiles[c.moduleFile] = files[c.moduleFile];
    expectSameFiles(files, expectedFiles);
}

TEST(Conversion, CompleteRuns) {
    for (const ConversionCase& c : conversionCases()) {
        checkConversion(c);
    }
}

}  // namespace
