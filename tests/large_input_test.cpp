// Large inputs, converted by the real program of each build: many tracks,
// thousands of notes, tempo changes every few rows, 32 channels held,
// running status throughout, and the longest song a module holds. Every
// module must walk as an XM module and play in both players.
#include <gtest/gtest.h>

#include <string>

#include "support/bank.h"
#include "support/largemidi.h"
#include "support/players.h"
#include "support/run.h"
#include "support/xmreader.h"

namespace {

const std::string kDialogue = "song.mid\n\n8\n0\n";

runResult convertSong(const tempDir& dir, const bytes& song) {
    putShippedData(dir);
    dir.write("song.mid", song);
    return runProgram(kConvert, dir, kDialogue);
}

struct largeSong {
    const char* name;
    bytes (*song)();
    int channels;  // as reported after the first pass
    int patterns;  // begun: the song length
};

const largeSong kSongs[] = {
    // 100 tracks of 40 notes: 4000 notes, the last ending in row 2007.
    {"ManyTracks", [] { return manyTrackSong(100, 40); }, 16, 33},
    // 400 tempo changes, 3 rows apart, up to speed 26.
    {"TempoChangesEveryThreeRows", [] { return tempoChangeSong(400, 3); }, 2, 20},
    {"ThirtyTwoChannelsHeld", [] { return heldNotesSong(32, 20); }, 32, 4},
    // 192 rows whose 32 cells all hold a note with a delay.
    {"EveryCellANoteWithDelay", [] { return fullestSong(191); }, 32, 4},
    {"RunningStatusThroughout", [] { return runningStatusSong(3000); }, 2, 48},
    // 16320 rows: 255 patterns stored, the 256th begun.
    {"TwoHundredFiftySixPatterns", [] { return songOfRows(255 * 64); }, 2, 256},
};

void PrintTo(const largeSong& c, std::ostream* os) {
    *os << c.name;
}

class LargeSongs : public ::testing::TestWithParam<largeSong> {};

TEST_P(LargeSongs, ConvertAndPlay) {
    const largeSong& c = GetParam();
    tempDir dir;
    runResult run = convertSong(dir, c.song());
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Using " + std::to_string(c.channels) + " channels in XM file.\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\r" + std::to_string(c.patterns) + " patterns written."),
              std::string::npos)
        << run.out;
    bytes module = readFile(dir.file("song.xm"));
    ASSERT_GT(module.size(), 65u);
    EXPECT_EQ(le(module, 64, 2), static_cast<uint32_t>(c.patterns));
    EXPECT_TRUE(playsInBothPlayers(module));
}

INSTANTIATE_TEST_SUITE_P(Inputs, LargeSongs, ::testing::ValuesIn(kSongs),
                         [](const auto& info) { return std::string(info.param.name); });

const char* const kPatternLimit =
    "The song needs more than 256 patterns, the most an XM module can hold.\n"
    "Try using fewer rows per quarter note.\n";

struct refusedSong {
    const char* name;
    bytes (*song)();
    std::string message;  // the end of standard output
};

const refusedSong kRefused[] = {
    {"ThirtyThreeChannelsHeld", [] { return heldNotesSong(33, 1); }, kChannelLimit},
    // One row more than 255 patterns hold: the tail rows would begin a 257th.
    {"TwoHundredFiftySevenPatterns", [] { return songOfRows(255 * 64 + 1); }, kPatternLimit},
};

void PrintTo(const refusedSong& c, std::ostream* os) {
    *os << c.name;
}

class RefusedLargeSongs : public ::testing::TestWithParam<refusedSong> {};

TEST_P(RefusedLargeSongs, EndWithTheirMessage) {
    const refusedSong& c = GetParam();
    tempDir dir;
    runResult run = convertSong(dir, c.song());
    EXPECT_EQ(run.status, 1);
    const std::string message = c.message;
    ASSERT_GE(run.out.size(), message.size()) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - message.size()), message) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Inputs, RefusedLargeSongs, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
