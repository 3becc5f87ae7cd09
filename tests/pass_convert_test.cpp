// Whole conversions in process: both passes over small MIDI files, and the
// module they give, byte for byte up to its instruments.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/converter.h"
#include "support/players.h"
#include "support/xmreader.h"

namespace {

struct headerCounts {
    uint16_t channels;
    uint16_t songLength;
    uint16_t instruments;
};

struct conversionCase {
    const char* name;
    bytes midi;
    int rowsPerQuarter;
    int octaves;
    headerCounts header;  // of the module "song.xm"
    std::vector<std::map<int, bytes>> patterns;  // rows of the stored patterns
    std::string warnings;  // what pass 1 prints before the channel count
};

// What pass 1 warns of, between its first line and the channel count.
const std::string kNoWarning;

// Division 96 at 8 rows per quarter note: 12 ticks a row.
const conversionCase kConversions[] = {
    {"oneNote", smf(0, 96, {track().noteOn(0, 0, 60, 100).noteOff(96, 0, 60)}), 8, 0,
     {2, 2, 13},
     // Channel 1 exists only by rounding up: its first row keys it off.
     {{{0, {0x87, 49, 1, 0x42, 0x81, 0x61}}, {8, {0x81, 0x61, 0x80}}}},
     kNoWarning},
    {"oneNoteOctaveDown", smf(0, 96, {track().noteOn(0, 0, 60, 100).noteOff(96, 0, 60)}), 8, -1,
     {2, 2, 13},
     {{{0, {0x87, 37, 1, 0x42, 0x81, 0x61}}, {8, {0x81, 0x61, 0x80}}}},
     kNoWarning},
    {"tempoAndDelays",
     smf(1, 96,
         {track().tempo(0, 500000),
          track()
              .noteOn(0, 0, 60, 100)
              .noteOff(48, 0, 60)
              .noteOn(52, 0, 62, 80)   // tick 100, 4 ticks into the row before row 9
              .noteOff(44, 0, 62)      // tick 144
              .noteOn(0, 0, 64, 100)   // tick 144, the beginning of row 12
              .noteOff(12, 0, 64)}),
     8, 0, {2, 2, 13},
     {{{0, {0x9F, 49, 1, 0x42, 0x0F, 6, 0x99, 0x61, 0x0F, 240}},
       {4, {0x81, 0x61, 0x80}},
       {9, {0x9F, 51, 1, 0x38, 0x0E, 0xD2, 0x80}},
       {12, {0x9F, 53, 1, 0x42, 0x0E, 0xD5, 0x80}},
       {13, {0x81, 0x61, 0x80}}}},
     kNoWarning},
    {"noteEndsBeforeItsRow", smf(0, 96, {track().noteOn(13, 0, 60, 100).noteOff(7, 0, 60)}), 8, 0,
     {2, 2, 12},
     {{{0, {0x81, 0x61, 0x81, 0x61}}, {2, {0x81, 0x61, 0x80}}}},
     kNoWarning},
    {"notesBeforeTheFirstProgramTakeTheLast",
     smf(0, 96,
         {track()
              .noteOn(0, 0, 60, 100)
              .noteOn(0, 1, 64, 100)
              .program(48, 0, 16)
              .noteOff(0, 0, 60)
              .noteOff(0, 1, 64)
              .noteOn(48, 0, 62, 100)
              .program(24, 0, 24)
              .noteOff(24, 0, 62)}),
     8, 0, {2, 2, 15},
     // Programs 8k..8k+7 play sample k: 24 is instrument 1, 0 is 2, 16 is 3.
     {{{0, {0x87, 49, 1, 0x42, 0x87, 53, 2, 0x42}},
       {4, {0x81, 0x61, 0x81, 0x61}},
       {8, {0x87, 51, 3, 0x42, 0x80}},
       {12, {0x81, 0x61, 0x80}}}},
     kNoWarning},
    {"eventsAllAtTickZero",
     smf(0, 96, {track().noteOn(0, 0, 60, 100).program(0, 0, 8).tempo(0, 500000)}), 8, 0,
     {2, 1, 13},
     {},
     kNoWarning},
    // Pass 1 warns; pass 2 drops the event in silence. No note: no channel.
    {"strayNoteOffWarnsOnce", smf(1, 96, {track(), track(), track().noteOff(100, 9, 60)}), 8, 0,
     {0, 2, 12},
     {{}},
     "Warning on Note 60, Channel 9, Track 2, Time 108\n"},
};

class InProcessConversion : public converterTest {};

TEST_F(InProcessConversion, ModulesByteForByte) {
    for (const conversionCase& t : kConversions) {
        SCOPED_TRACE(t.name);
        resetConverter();
        conversion c = convertInProcess(t.midi, t.rowsPerQuarter, t.octaves);
        const headerCounts& h = t.header;
        bytes expected = moduleHeader({"song.xm", h.channels, h.songLength, h.instruments});
        for (const std::map<int, bytes>& rows : t.patterns) {
            expected = expected + storedPattern(h.channels, rows);
        }
        ASSERT_GE(c.module.size(), expected.size());
        EXPECT_EQ(bytes(c.module.begin(), c.module.begin() + static_cast<long>(expected.size())),
                  expected);
        EXPECT_EQ(c.out, kPass1 + t.warnings + "Using " + std::to_string(t.header.channels) +
                             " channels in XM file.\n" + patternMessages(t.header.songLength));
        xmModule m;
        EXPECT_EQ(readXm(c.module, m), "");
        EXPECT_TRUE(playsInBothPlayers(c.module));
    }
}

// Velocity 254 is the pending state's "cell written" mark, and 200 would give
// a volume byte of 0x74, a volume slide: a damaged file's velocity is 127.
TEST_F(InProcessConversion, VelocitiesAbove127PlayAs127) {
    for (uint8_t velocity : {127, 128, 200, 254, 255}) {
        SCOPED_TRACE(unsigned{velocity});
        resetConverter();
        bytes midi = smf(0, 96, {track().noteOn(0, 0, 60, velocity).noteOff(96, 0, 60)});
        conversion c = convertInProcess(midi, 8);
        bytes expected = moduleHeader({"song.xm", 2, 2, 13}) +
                         storedPattern(2, {{0, {0x87, 49, 1, 0x10 + 63, 0x81, 0x61}},
                                           {8, {0x81, 0x61, 0x80}}});
        ASSERT_GE(c.module.size(), expected.size());
        EXPECT_EQ(bytes(c.module.begin(), c.module.begin() + static_cast<long>(expected.size())),
                  expected);
    }
}

TEST_F(InProcessConversion, TwoTemposBeforeOneRowWriteTheLater) {
    // Division 96 at 4 rows: 24 ticks a row. No notes, so no channels.
    bytes midi = smf(0, 96, {track().tempo(0, 600000).tempo(30, 480000).tempo(10, 500000)});
    conversion c = convertInProcess(midi, 4, 0);
    xmModule m;
    ASSERT_EQ(readXm(c.module, m), "");
    EXPECT_EQ(m.channels, 0);
    ASSERT_EQ(m.patterns.size(), 1u);
    const std::vector<xmCell>& cells = m.patterns[0].cells;
    ASSERT_EQ(cells.size(), 4u);
    // Row 0: 600000 us is speed 15, BPM 249; row 2: 500000 us is speed 12, BPM 240.
    // Channels 0 and 1 have never held a note: the first tempo cells key them off.
    EXPECT_EQ(cells[0].raw, (bytes{0x99, 0x61, 0x0F, 15}));
    EXPECT_EQ(cells[1].raw, (bytes{0x99, 0x61, 0x0F, 249}));
    EXPECT_EQ(cells[2].raw, (bytes{0x98, 0x0F, 12}));
    EXPECT_EQ(cells[3].raw, (bytes{0x98, 0x0F, 240}));
    EXPECT_TRUE(playsInBothPlayers(c.module));
}

}  // namespace
