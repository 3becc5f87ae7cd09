// The player check itself, on modules built here byte by byte in the
// program's layout: it passes what the players play as the rows say and
// catches what they do not.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "support/converter.h"
#include "support/players.h"

namespace {

// Packed cells.
const bytes kEmpty = {0x80};
const bytes kKeyOff = {0x81, 0x61};
bytes note(uint8_t n) { return {0x87, n, 1, 0x40}; }
bytes noteWith(uint8_t n, uint8_t type, uint8_t parameter) { return {0x9F, n, 1, 0x40, type, parameter}; }
bytes delayedNote(uint8_t n, uint8_t delay) { return noteWith(n, 0x0E, static_cast<uint8_t>(0xD0 + delay)); }
bytes effect(uint8_t type, uint8_t parameter) { return {0x98, type, parameter}; }

// One instrument with one short 8-bit looped sample, and the twelve
// sample-less credit instruments that close every module.
bytes instruments() {
    bytes header = le32(263) + padded("square", 22) + bytes{0} + le16(1) + le32(40);
    header.resize(263, 0);
    bytes sample =
        le32(32) + le32(0) + le32(32) + bytes{64, 0, 1, 128, 0, 0} + padded("square", 22);
    // A square wave, delta-coded: up to 100, and half-way down to -100.
    bytes data(32, 0);
    data[0] = 100;
    data[16] = static_cast<uint8_t>(-200);
    bytes out = header + sample + data;
    for (int i = 0; i < 12; ++i) {
        bytes credit =
            le32(33) + padded("----------------------", 22) + bytes{0, 0, 0, 0x1E, 0, 0, 0x36};
        out = out + credit;
    }
    return out;
}

struct moduleParts {
    uint16_t channels = 4;
    std::vector<bytes> patterns;
    // The order table names one pattern past the stored ones last, as the
    // program's modules do.
    std::vector<uint8_t> order;
    uint16_t instrumentCount = 13;
    bytes instruments = ::instruments();

    bytes build() const {
        uint16_t songLength = static_cast<uint16_t>(order.size());
        bytes m = moduleHeader({"song.xm", channels, songLength, instrumentCount});
        // The stored patterns and the order table as this module has them; a
        // song of more than 256 orders keeps the first 256 in the table.
        m[70] = static_cast<uint8_t>(patterns.size());
        m[71] = 0;
        std::copy_n(order.begin(), std::min<size_t>(order.size(), 256), m.begin() + 80);
        for (const bytes& p : patterns) m = m + p;
        return m + instruments;
    }
};

// A song of two stored patterns: tempo cells at its start and mid-way
// through the second pattern, notes with and without delay, key-offs.
moduleParts song() {
    moduleParts m;
    bytes row0 = effect(0x0F, 6) + effect(0x0F, 240) + note(49) + delayedNote(53, 2);
    bytes row8 = kKeyOff + kEmpty + delayedNote(56, 5) + kKeyOff;
    bytes row32 = noteWith(61, 0x0F, 3) + effect(0x0F, 125) + kKeyOff + kEmpty;
    m.patterns = {storedPattern(4, {{0, row0}, {8, row8}}), storedPattern(4, {{32, row32}})};
    m.order = {0, 1, 2};
    return m;
}

TEST(PlayersCheck, PassesTheProgramsLayout) {
    EXPECT_TRUE(playsInBothPlayers(song().build()));
}

TEST(PlayersCheck, PassesASongWithoutChannels) {
    // A MIDI file with a tempo event and no notes: tempo cells in rows that
    // the header gives no channel.
    moduleParts m;
    m.channels = 0;
    bytes cells = effect(0x0F, 6) + effect(0x0F, 240);
    m.patterns = {le32(9) + bytes{0} + le16(64) + le16(static_cast<uint16_t>(cells.size())) + cells};
    m.order = {0, 1};
    m.instrumentCount = 12;
    m.instruments.erase(m.instruments.begin(), m.instruments.end() - 12 * 33);
    EXPECT_TRUE(playsInBothPlayers(m.build()));
}

struct faultCase {
    const char* name;
    std::function<void(moduleParts&)> damage;
    const char* said;  // part of the check's answer
};

const faultCase kFaults[] = {
    {"PatternDelayStretchesTheSong",
     [](moduleParts& m) { m.patterns[0] = storedPattern(4, {{8, effect(0x0E, 0xE3) + kEmpty + kEmpty + kEmpty}}); },
     "the rows give"},
    {"RowsHoldFewerCellsThanTheHeaderSays", [](moduleParts& m) { m.channels = 6; },
     "libxmp refuses"},
    {"OrderNamesAMissingPatternMidSong", [](moduleParts& m) { m.order = {0, 2, 1, 2}; },
     "which is not stored"},
    {"SpeedZero",
     [](moduleParts& m) { m.patterns[1] = storedPattern(4, {{4, effect(0x0F, 0) + kEmpty + kEmpty + kEmpty}}); },
     "F00"},
    {"PatternCountPastTheFile", [](moduleParts& m) {
         m.patterns.push_back(storedPattern(4, {}));
         m.instruments.clear();
         m.patterns.back().resize(100);
     },
     "runs past the end"},
    {"SongOf257Orders", [](moduleParts& m) { m.order.assign(257, 0); }, "libxmp refuses"},
};

void PrintTo(const faultCase& c, std::ostream* os) {
    *os << c.name;
}

class PlayersCheckFaults : public ::testing::TestWithParam<faultCase> {};

TEST_P(PlayersCheckFaults, AreCaught) {
    moduleParts m = song();
    GetParam().damage(m);
    ::testing::AssertionResult verdict = playsInBothPlayers(m.build());
    ASSERT_FALSE(verdict);
    EXPECT_NE(std::string(verdict.message()).find(GetParam().said), std::string::npos)
        << verdict.message();
}

INSTANTIATE_TEST_SUITE_P(Modules, PlayersCheckFaults, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
