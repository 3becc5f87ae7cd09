// The module as a whole: its header, the patterns as they fill and roll
// over, the tail rows, the header patch and its limits.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "convert/modulefile.h"
#include "convert/state.h"
#include "convert/xmwriter.h"
#include "platform/dos.h"
#include "support/bank.h"
#include "support/converter.h"
#include "support/players.h"
#include "support/xmreader.h"

namespace {

class Module : public converterTest {
protected:
    void SetUp() override {
        converterTest::SetUp();
        putMinimalData(dir);
    }
    // Creates the module file and writes its header, as after pass 1.
    void begin(const std::string& name, int channels) {
        fileName = name;
        channelCount = static_cast<profile::Int>(channels);
        out = createModule(name.c_str());
        testing::internal::CaptureStdout();
        writeXmHeader(out, name.c_str());
        began = testing::internal::GetCapturedStdout();
    }
    void rows(int n) {
        testing::internal::CaptureStdout();
        for (int i = 0; i < n; ++i) {
            writeRow(out);
        }
        began += testing::internal::GetCapturedStdout();
    }
    // Tail rows, patch and instruments; the module read back and walked.
    void finish() {
        said = began + finishCapturingPatch(out, fileName.c_str());
        file = readFile(fileName);
        ASSERT_EQ(readXm(file, module), "");
    }

    tempDir dir;
    insideDir there{dir};
    std::string fileName;
    FILE* out = nullptr;
    std::string began;
    std::string said;
    bytes file;
    xmModule module;
};

// Twelve credit instruments of 33 bytes each follow a song without notes.
constexpr size_t kCredits = 12 * 33;

TEST_F(Module, SongOfNoRowsStoresNoPattern) {
    begin("song.xm", 2);
    finish();
    EXPECT_EQ(said, "Writing pattern #0...\r1 patterns written.                   \n");
    ASSERT_EQ(file.size(), 336 + kCredits);
    EXPECT_EQ(bytes(file.begin(), file.begin() + 336),
              moduleHeader({"song.xm", 2, 1, 12}));
    EXPECT_TRUE(playsInBothPlayers(file));
}

struct nameCase {
    const char* name;
    const char* field;  // the 20 bytes of the module name, up to its NULs
};

const nameCase kNames[] = {
    {"abc.xmx", "abc.xmx"},
    {"exactly-twenty-ch.xm", "exactly-twenty-ch.xm"},
    {"a-name-of-fifty-characters-for-the-module-field.xm",
     "a-name-of-fifty-char"},
};

TEST_F(Module, NameFieldTakesTheFirstTwentyCharacters) {
    for (const nameCase& t : kNames) {
        SCOPED_TRACE(t.name);
        resetConverter();
        begin(t.name, 0);
        finish();
        EXPECT_EQ(module.moduleName, std::string(t.field).append(20 - std::strlen(t.field), '\0'));
        EXPECT_EQ(module.trackerName, std::string("Sonafex 1.20").append(8, '\0'));
        EXPECT_EQ(file[17 + 20], 0x1A);
    }
}

struct tailCase {
    int rowsBefore;
    const char* progress;
    int songLength;
};

// The pattern the tail rows begin is counted, never stored.
const tailCase kTails[] = {
    {1, "Writing pattern #0...\rWriting pattern #1...\r", 2},
    {63, "Writing pattern #0...\rWriting pattern #1...\r", 2},
    {64, "Writing pattern #0...\rWriting pattern #1...\r", 2},
    // Right after a roll-over the tail rows fill a whole pattern.
    {65, "Writing pattern #0...\rWriting pattern #1...\rWriting pattern #2...\r", 3},
    {128, "Writing pattern #0...\rWriting pattern #1...\rWriting pattern #2...\r", 3},
};

TEST_F(Module, TailRowsCompleteTheCurrentPattern) {
    for (const tailCase& t : kTails) {
        SCOPED_TRACE(t.rowsBefore);
        resetConverter();
        begin("song.xm", 2);
        rows(t.rowsBefore);
        finish();
        EXPECT_EQ(said, t.progress + std::to_string(t.songLength) +
                            " patterns written.                   \n");
        EXPECT_EQ(patternRow, 0);
        // The first row keys both channels off; every other cell is empty.
        bytes expected = moduleHeader({"song.xm", 2, static_cast<uint16_t>(t.songLength), 12}) +
                         storedPattern(2, {{0, {0x81, 0x61, 0x81, 0x61}}});
        for (int p = 2; p < t.songLength; ++p) {
            expected = expected + storedPattern(2, {});
        }
        ASSERT_EQ(file.size(), expected.size() + kCredits);
        EXPECT_EQ(bytes(file.begin(), file.end() - kCredits), expected);
    }
}

TEST_F(Module, PendingCellsReachTheTailRows) {
    begin("song.xm", 2);
    rows(3);
    chNote[1] = 60;
    chVelocity[1] = 100;
    chDelay[1] = 2;
    finish();
    EXPECT_EQ(module.patterns.size(), 1u);
    EXPECT_EQ(module.cell(0, 0, 0).raw, (bytes{0x81, 0x61}));
    EXPECT_EQ(module.cell(0, 3, 1).raw, (bytes{0x9F, 49, 1, 0x42, 0x0E, 0xD2}));
    EXPECT_EQ(module.cell(0, 4, 1).raw, bytes{0x80});
    EXPECT_EQ(module.instrumentCount, 13);
    ASSERT_EQ(module.instruments.size(), 13u);
    EXPECT_EQ(module.instruments[0].headerSize, 263u);
    EXPECT_TRUE(playsInBothPlayers(file));
}

TEST_F(Module, EveryCellANoteWithDelayFillsThirtyTwoChannels) {
    begin("song.xm", 32);
    for (int r = 0; r < 64; ++r) {
        for (int c = 0; c < 32; ++c) {
            chNote[c] = static_cast<uint8_t>(40 + c);
            chVelocity[c] = 100;
            chDelay[c] = 5;
        }
        rows(1);
    }
    finish();
    ASSERT_EQ(module.patterns.size(), 1u);
    EXPECT_EQ(module.patterns[0].packedSize, 64 * 32 * 6);
    EXPECT_EQ(module.cell(0, 63, 31).raw, (bytes{0x9F, 40 + 31 - 11, 1, 0x42, 0x0E, 0xD5}));
}

TEST_F(Module, TempoCellsStandInASongOfNoChannels) {
    begin("song.xm", 0);
    rowsPerQuarter = 8;
    tempoUs = 500000;
    tempoChanged = 1;
    rows(2);
    finish();
    ASSERT_EQ(module.patterns.size(), 1u);
    ASSERT_EQ(module.patterns[0].cells.size(), 2u);
    // The two channels are keyed off as in any first row; the second row holds nothing.
    EXPECT_EQ(module.patterns[0].cells[0].raw, (bytes{0x99, 0x61, 0x0F, 6}));
    EXPECT_EQ(module.patterns[0].cells[1].raw, (bytes{0x99, 0x61, 0x0F, 240}));
    EXPECT_TRUE(playsInBothPlayers(file));
}

struct limitCase {
    int patternsBegun;
    uint16_t songLength;
};

// 256 patterns begun: a song length of 256 needs the word's high byte.
const limitCase kLimits[] = {{255, 255}, {256, 256}};

TEST_F(Module, PatchCountsEveryPatternBegunUpTo256) {
    for (const limitCase& t : kLimits) {
        SCOPED_TRACE(t.patternsBegun);
        resetConverter();
        begin("song.xm", 0);
        rows((t.patternsBegun - 1) * 64);
        finish();
        EXPECT_EQ(module.songLength, t.songLength);
        EXPECT_EQ(module.patternCount, t.songLength - 1);
        EXPECT_EQ(module.patterns.size(), t.songLength - 1u);
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(module.order[static_cast<size_t>(i)], i < t.patternsBegun ? i : 0);
        }
    }
}

TEST_F(Module, A257thPatternIsRefused) {
    begin("song.xm", 0);
    rows(256 * 64);
    EXPECT_EXIT(
        {
            stdoutToStderr();
            writeRow(out);
        },
        ::testing::ExitedWithCode(1),
        exactly("The song needs more than 256 patterns, the most an XM module can hold.\n"
                "Try using fewer rows per quarter note.\n"));
    std::fclose(out);
}

// The patch reopens the module's temporary file, never the file that the
// output name shows until the module is complete.
TEST_F(Module, ModuleThatCannotBeReopenedEndsTheRun) {
    const bytes old = toBytes("old module");
    dir.write("song.xm", old);
    begin("song.xm", 2);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path().filename().string().rfind("sonafex-", 0) == 0) {
            std::filesystem::remove(entry.path());
        }
    }
    EXPECT_EXIT(
        {
            stdoutToStderr();
            patchHeader(out, "song.xm");
        },
        ::testing::ExitedWithCode(1),
        exactly("Can't reopen file song.xm to complete the module header.\n"));
    std::fclose(out);
    EXPECT_EQ(readFile("song.xm"), old);
}

}  // namespace
