// The MIDI tempo as XM speed and BPM, and the two tempo cells.
#include "convert/tempo.h"

#include <gtest/gtest.h>

#include "convert/samplebank.h"
#include "convert/state.h"
#include "convert/xmwriter.h"
#include "platform/profile.h"
#include "support/converter.h"

namespace {

struct outcome {
    tempoOutcome kind;
    int speed;
    int bpm;
};

// One tempo with the result expected of the 32-bit and of the 16-bit build. They differ where
// rounding decides: at 8 rows and 627451 us the BPM lands on 255 in one and on 254 in the other.
struct tempoCase {
    int rowsPerQuarter;
    uint32_t microseconds;
    outcome of32;
    outcome of16;
};

constexpr tempoOutcome kFits = tempoOutcome::fits;
constexpr tempoOutcome kSlow = tempoOutcome::tooSlow;
constexpr tempoOutcome kRange = tempoOutcome::outOfRange;

// A row lasts speed * 2.5 / BPM seconds, so 8 rows at 500000 us need 40 BPM per unit of speed; 255
// / 40 is cut to speed 6, and 6 * 40 is BPM 240. Neighbouring entries sit on the limits: a speed
// of 31 still fits, and a BPM that comes out as 255 is out of range, as 17 * 15 does for 3 rows at
// 500000 us.
const tempoCase kTempos[] = {
    {8, 500000, {kFits, 6, 240}, {kFits, 6, 240}},
    // Single-precision values just below the exact ones: 249, not 250.
    {4, 600000, {kFits, 15, 249}, {kFits, 15, 249}},
    {8, 480000, {kFits, 6, 249}, {kFits, 6, 250}},
    {8, 2509803, {kFits, 31, 247}, {kFits, 31, 247}},
    {8, 2509804, {kSlow, 0, 0}, {kSlow, 0, 0}},
    {3, 500000, {kRange, 17, 255}, {kRange, 17, 255}},
    {32, 300000, {kRange, 0, 0}, {kRange, 0, 0}},
    // 255 / bpmPerSpeed is 26.99999939...; rounded to single precision it would be 27.
    {8, 2117647, {kFits, 26, 245}, {kFits, 26, 245}},
    {32, 313726, {kFits, 1, 254}, {kFits, 1, 254}},
    {32, 313725, {kRange, 0, 0}, {kRange, 0, 0}},
    {1, 2600000, {kSlow, 0, 0}, {kSlow, 0, 0}},
    {8, 0, {kRange, 0, 0}, {kRange, 0, 0}},
    {8, 627451, {kRange, 8, 255}, {kFits, 8, 254}},
};

TEST(TempoArithmetic, SpeedAndBpmOfEachWorkedTempo) {
    for (const tempoCase& t : kTempos) {
        SCOPED_TRACE(std::to_string(t.rowsPerQuarter) + " rows at " + std::to_string(t.microseconds));
        const outcome& expected = profile::kIs16Bit ? t.of16 : t.of32;
        xmTempo got = xmTempoFor(t.microseconds, t.rowsPerQuarter);
        EXPECT_EQ(got.outcome, expected.kind);
        if (expected.kind != tempoOutcome::tooSlow) {
            EXPECT_EQ(got.speed, expected.speed);
            EXPECT_EQ(got.bpm, expected.bpm);
        }
    }
}

enum channelState { written, keyOffPending, notePending };

// Sets the note and velocity pair that stands for a state: velocity kCellWritten when nothing is
// left to write, no note with velocity 0 for a key-off, note 60 with velocity 100 for a note.
void setChannel(int c, channelState state) {
    chNote[c] = state == notePending ? 60 : kNoNote;
    chVelocity[c] = state == written ? kCellWritten : state == keyOffPending ? 0 : 100;
    chMidiChannel[c] = 0;
    chDelay[c] = 3;  // never written with the F effect
}

// The expected bytes carry the speed in the first cell and the BPM in the second, both as effect
// 0x0F. Packing byte 0x98 announces effect and parameter alone, 0x99 adds the note column for the
// key-off 0x61, and 0x9F announces all five fields.
struct cellsCase {
    const char* name;
    channelState channel0;
    channelState channel1;
    int channels;
    bytes row;
};

// 8 rows at 500000 us: speed 6 (F06), BPM 240 (FF0).
const cellsCase kCells[] = {
    {"writtenAndKeyOff", written, keyOffPending, 2, {0x98, 0x0F, 6, 0x99, 0x61, 0x0F, 240}},
    {"keyOffAndNote", keyOffPending, notePending, 2,
     {0x99, 0x61, 0x0F, 6, 0x9F, 49, 1, 0x42, 0x0F, 240}},
    {"noteAndWritten", notePending, written, 2, {0x9F, 49, 1, 0x42, 0x0F, 6, 0x98, 0x0F, 240}},
    // The tempo cells stand in rows of a song of no channels too.
    {"noChannels", written, written, 0, {0x98, 0x0F, 6, 0x98, 0x0F, 240}},
    {"moreChannelsFollow", written, written, 4, {0x98, 0x0F, 6, 0x98, 0x0F, 240, 0x80, 0x80}},
};

class TempoCells : public converterTest {};

TEST_F(TempoCells, RowBeginsWithSpeedAndBpmOverEachChannelState) {
    for (const cellsCase& t : kCells) {
        SCOPED_TRACE(t.name);
        resetConverter();
        rowsPerQuarter = 8;
        tempoUs = 500000;
        tempoChanged = 1;
        channelCount = t.channels;
        for (int c = 2; c < kMaxChannels; ++c) {
            setChannel(c, written);
        }
        setChannel(0, t.channel0);
        setChannel(1, t.channel1);
        startPattern(nullptr);
        writeRow(nullptr);
        EXPECT_EQ(pendingPattern(), t.row);
        EXPECT_EQ(tempoChanged, 0);
        EXPECT_EQ(speed, 6);
        EXPECT_EQ(chVelocity[0], kCellWritten);
        EXPECT_EQ(chVelocity[1], kCellWritten);
        // The delay keeps its value though it found no place in the cell, whose effect column the
        // tempo took.
        EXPECT_EQ(chDelay[0], 3);
    }
}

TEST_F(TempoCells, NotesOfTheTempoChannelsAreNumberedFirst) {
    rowsPerQuarter = 8;
    tempoUs = 500000;
    tempoChanged = 1;
    channelCount = 4;
    // Programs 8k..8k+7 play the bank's sample k.
    const uint8_t programs[] = {24, 8, 0, 16};
    for (int c = 0; c < 4; ++c) {
        setChannel(c, notePending);
        chMidiChannel[c] = static_cast<uint8_t>(c);
        programOf[c] = programs[c];
    }
    // Channels 2 and 3 carry no tempo cell, so a delay there would add an effect and change the
    // expected 0x87 cells.
    chDelay[2] = 0;
    chDelay[3] = 0;
    startPattern(nullptr);
    writeRow(nullptr);
    EXPECT_EQ(pendingPattern(), (bytes{0x9F, 49, 1, 0x42, 0x0F, 6, 0x9F, 49, 2, 0x42, 0x0F, 240,
                                       0x87, 49, 3, 0x42, 0x87, 49, 4, 0x42}));
    // Instruments count from 0 here and from 1 in the cells. Program 24 belongs to sample 24 / 8 =
    // 3 and is met first; program 16 gives sample 2 and is met last.
    EXPECT_EQ(bank.sampleOfInstrument(0), 3);
    EXPECT_EQ(bank.sampleOfInstrument(3), 2);
}

struct refusalCase {
    int rowsPerQuarter;
    uint32_t microseconds;
    const char* message;
};

const char* const kInternal =
    "Internal time frame error. This error should not occur.\n"
    "Please send the author a copy of the offending MIDI file\n"
    "and the parameters used to convert it.\n"
    "e-mail: sonafex@example.org\n";
const char* const kTooSlow = "Error in time frame. Try using more rows per quarter note.\n";

const refusalCase kRefusals[] = {
    {1, 2600000, kTooSlow},
    {3, 500000, kInternal},
    {8, 0, kInternal},
};

TEST_F(TempoCells, TempoThatDoesNotFitEndsTheRunWithItsMessage) {
    for (const refusalCase& t : kRefusals) {
        SCOPED_TRACE(t.microseconds);
        rowsPerQuarter = t.rowsPerQuarter;
        tempoUs = t.microseconds;
        tempoChanged = 1;
        startPattern(nullptr);
        // The block runs in a child process, so the exit does not end the test. Only the child's
        // standard error is matched, hence the redirection before the row is written.
        EXPECT_EXIT(
            {
                stdoutToStderr();
                writeRow(nullptr);
            },
            ::testing::ExitedWithCode(1), exactly(t.message));
        // The parent never ran the row and still holds the pending tempo change and the begun
        // pattern.
        resetConverter();
    }
}

}  // namespace
