// Pass 1: the channels a song needs, its warnings and refusals; the note
// delay; the guards of the pass loop.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <functional>
#include <string>
#include <vector>

#include "convert/passes.h"
#include "convert/state.h"
#include "midi/midi.h"
#include "support/converter.h"
#include "support/midimerge.h"

namespace {

class PassOne : public converterTest {
protected:
    // Runs pass 1 over a format-1 file of division 96 at 8 rows (12 ticks a row).
    std::string run(const std::vector<track>& tracks, uint16_t division = 96) {
        readBytes(midi, smf(1, division, tracks));
        rowsPerQuarter = 8;
        testing::internal::CaptureStdout();
        runPass(midi, 1, nullptr);
        return testing::internal::GetCapturedStdout();
    }
    midiFile midi;
};

// n notes on MIDI channel 0, all held from tick 0 to tick 96.
track chord(int n) {
    track t;
    for (int i = 0; i < n; ++i) {
        t.noteOn(0, 0, static_cast<uint8_t>(40 + i), 100);
    }
    for (int i = 0; i < n; ++i) {
        t.noteOff(i == 0 ? 96 : 0, 0, static_cast<uint8_t>(40 + i));
    }
    return t;
}

struct countCase {
    const char* name;
    std::vector<track> tracks;
    int channels;
};

// Two notes held on channels 0 and 1; at tick 96 one ends on one track while
// another begins on the other track.
track heldPair() {
    return track().noteOn(0, 0, 60, 100).noteOn(0, 0, 64, 100).noteOff(192, 0, 64).noteOff(0, 0, 66);
}

const countCase kCounts[] = {
    {"melodyReusesChannel0",
     {track().noteOn(0, 0, 60, 90).noteOff(48, 0, 60).noteOn(0, 0, 62, 90).noteOff(48, 0, 62)},
     1},
    {"sameNoteTwiceHoldsTwo",
     {track().noteOn(0, 0, 60, 90).noteOn(10, 0, 60, 90).noteOff(10, 0, 60).noteOff(10, 0, 60)},
     2},
    {"noteOffOnAnotherChannelFreesNothing",
     {track().noteOn(0, 0, 60, 90).noteOff(10, 1, 60).noteOn(10, 0, 62, 90)},
     2},
    {"noteOffFirstOnLowerTrack",
     {track().noteOff(96, 0, 60), heldPair(), track().noteOn(96, 0, 66, 100)},
     2},
    {"noteOnFirstOnLowerTrack",
     {track().noteOn(96, 0, 66, 100), heldPair(), track().noteOff(96, 0, 60)},
     3},
    {"noNotes", {track().program(0, 0, 5).tempo(10, 500000)}, 0},
    {"thirtyTwoHeld", {chord(32)}, 32},
};

TEST_F(PassOne, CountsTheChannelsHeldAtOnce) {
    for (const countCase& t : kCounts) {
        SCOPED_TRACE(t.name);
        resetConverter();
        midiFile file;
        readBytes(file, smf(1, 96, t.tracks));
        rowsPerQuarter = 8;
        testing::internal::CaptureStdout();
        runPass(file, 1, nullptr);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(channelCount, t.channels);
    }
}

TEST_F(PassOne, FreesTheLowerOfTwoEqualNotesFirst) {
    run({track().noteOn(0, 0, 60, 90).noteOn(10, 0, 60, 91).noteOff(10, 0, 60)});
    EXPECT_EQ(chNote[0], kNoNote);
    EXPECT_EQ(chMidiChannel[0], 0xFF);
    EXPECT_EQ(chVelocity[0], 0);
    EXPECT_EQ(chNote[1], 60);
    EXPECT_EQ(chVelocity[1], 91);
}

TEST_F(PassOne, NoteOffWithoutNoteWarnsWithTheTimeOfItsRow) {
    std::string out = run({track(), track(), track().noteOff(100, 9, 60)});
    EXPECT_EQ(out, "Processing MIDI file - Pass 1...\nWarning on Note 60, Channel 9, Track 2, Time 108\n");
    EXPECT_EQ(rowTime, 108u);
}

TEST_F(PassOne, RowTimeReachesAFarEventAtOnce) {
    // Pass 1 writes no rows, so it need not step through the 178956950 rows
    // of 12 ticks before this event; it lands on the first row at or after it.
    std::string out = run({track().noteOff(0x7FFFFF01, 9, 60)});
    EXPECT_EQ(out, "Processing MIDI file - Pass 1...\nWarning on Note 60, Channel 9, Track 0, Time 2147483400\n");
    EXPECT_EQ(rowTime, 2147483400u);
}

TEST_F(PassOne, ProgramsAndTemposAreRemembered) {
    run({track().program(0, 3, 17).program(5, 4, 9).tempo(5, 0x07A120).program(5, 3, 18)});
    EXPECT_EQ(programOf[3], 18);
    EXPECT_EQ(programOf[4], 9);
    EXPECT_EQ(programOf[0], 0);
    EXPECT_EQ(tempoUs, 500000u);
    EXPECT_EQ(tempoChanged, 1);
}

TEST_F(PassOne, EveryNoteDelayIsZeroBeforeTheFirstTempoCells) {
    run({track().tempo(0, 500000).noteOn(100, 0, 60, 90)});
    EXPECT_EQ(chDelay[0], 0);
}

TEST_F(PassOne, NoFreeChannelInPassTwoIsError92) {
    channelCount = 2;
    chNote[0] = 60;
    chNote[1] = 61;
    EXPECT_EXIT(
        {
            stdoutToStderr();
            allocChannel(2);
        },
        ::testing::ExitedWithCode(1),
        exactly("Error #92: This error should not occur. Please contact the author\n"
                "at sonafex@example.org and specify the MIDI file causing the\n"
                "error, and the parameters you used.\n"));
}

TEST_F(PassOne, LowestFreeChannelIsTakenInPassTwo) {
    channelCount = 4;
    chNote[0] = 60;
    chNote[2] = 61;
    EXPECT_EQ(allocChannel(2), 1);
    EXPECT_EQ(channelCount, 4);
}

// A track whose one note stands at tick 0x7FFFFFFF, where no track can be
// named as the earliest.
track lateNote() {
    track late;
    for (int i = 0; i < 8; ++i) {
        late.text(0x0FFFFFFF, "x");
    }
    return late.noteOn(7, 0, 60, 90);
}

void giveAnotherCommand(midiFile& m) {
    m.track(0)->currentEvent()->command = 0xB0;
}

// Any end but a successful exit, as EXPECT_DEATH takes it.
bool dies(int status) {
    return !WIFEXITED(status) || WEXITSTATUS(status) != 0;
}

struct endCase {
    const char* what;
    std::vector<track> tracks;
    uint16_t division;
    void (*damage)(midiFile&);  // applied once the file is read; none when null
    std::function<bool(int)> ends;
    std::string output;  // a regular expression over what the pass prints
};

// A limit of the XM format ends the run with its message; a broken
// consistency guard of the pass loop ends it abnormally.
TEST_F(PassOne, EndsTheRunWhereItCannotGoOn) {
    const track oneNote = track().noteOn(0, 0, 60, 90);
    const std::vector<endCase> cases = {
        {"thirty-third channel", {chord(33)}, 96, nullptr, ::testing::ExitedWithCode(1),
         exactly(kPass1 + kChannelLimit)},
        {"event of another command", {oneNote}, 96, giveAnotherCommand, dies,
         "Unknown command\\.\n"},
        {"rows of no ticks", {oneNote}, 7, nullptr, dies, "rows of no ticks"},
        {"event no track can name", {lateNote()}, 96, nullptr, dies,
         "no track holds the next event"},
    };
    for (const endCase& c : cases) {
        SCOPED_TRACE(c.what);
        resetConverter();
        midiFile file;
        readBytes(file, smf(1, c.division, c.tracks));
        if (c.damage != nullptr) {
            c.damage(file);
        }
        rowsPerQuarter = 8;
        EXPECT_EXIT(
            {
                stdoutToStderr();
                runPass(file, 1, nullptr);
            },
            c.ends, c.output);
    }
}

struct delayCase {
    uint16_t division;
    int rowsPerQuarter;
    uint8_t speed;
    uint32_t tick;
    uint32_t rowTime;
    uint8_t delay;
};

const delayCase kDelays[] = {
    {96, 8, 6, 100, 108, 2},
    // 600 / 120 = 5 is the speed itself: the latest delay is one less.
    {120, 8, 5, 45, 45, 4},
    {100, 8, 7, 24, 24, 6},
    {96, 8, 0, 100, 108, 0},
    {96, 8, 6, 0, 0, 5},
    {96, 8, 31, 97, 108, 2},
    {96, 8, 31, 107, 108, 28},
    {480, 1, 31, 960, 960, 30},
};

TEST(NoteDelay, OffsetFromTheRowBeforeInTicksOfTheSpeed) {
    for (const delayCase& t : kDelays) {
        SCOPED_TRACE(std::to_string(t.division) + " tick " + std::to_string(t.tick));
        rowsPerQuarter = t.rowsPerQuarter;
        speed = t.speed;
        rowTime = t.rowTime;
        EXPECT_EQ(noteDelay(t.tick, t.division), t.delay);
    }
    resetConverter();
}

}  // namespace
