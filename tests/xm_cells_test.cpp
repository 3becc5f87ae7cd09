// The packed cells of a row, channel by channel.
#include <gtest/gtest.h>

#include "convert/cells.h"
#include "convert/samplebank.h"
#include "convert/state.h"
#include "convert/xmwriter.h"
#include "support/converter.h"

namespace {

struct cellCase {
    const char* name;
    uint8_t note;
    uint8_t velocity;
    uint8_t delay;
    bytes cell;
};

// The volume byte is 0x10 plus half the velocity, rounded down: 100 gives 0x42, 127 gives 0x4F and
// 1 gives 0x10. Without a note, a leftover velocity of 100 yields the same key-off as 0 does;
// kCellWritten yields an empty cell.
const cellCase kCells[] = {
    {"sounding", 60, kCellWritten, 0, {0x80}},
    {"releasedKeyOffWritten", kNoNote, kCellWritten, 0, {0x80}},
    {"keyOff", kNoNote, 0, 0, {0x81, 0x61}},
    // A channel that pass 1 left with a velocity and pass 2 found free.
    {"keyOffAfterVelocity", kNoNote, 100, 4, {0x81, 0x61}},
    {"note", 60, 100, 0, {0x87, 49, 1, 0x32 + 0x10}},
    {"quietest", 60, 1, 0, {0x87, 49, 1, 0x10}},
    {"loudest", 60, 127, 0, {0x87, 49, 1, 0x4F}},
    {"delay1", 60, 100, 1, {0x9F, 49, 1, 0x42, 0x0E, 0xD1}},
    {"delay15", 60, 100, 15, {0x9F, 49, 1, 0x42, 0x0E, 0xDF}},
    // EDx holds four bits; 0xD0 + 16 would be the pattern delay EE0.
    {"delay16", 60, 100, 16, {0x9F, 49, 1, 0x42, 0x0E, 0xDF}},
    {"delay30", 60, 100, 30, {0x9F, 49, 1, 0x42, 0x0E, 0xDF}},
};

class Cells : public converterTest {};

TEST_F(Cells, EachKindOfCellAndTheStateItLeaves) {
    for (const cellCase& t : kCells) {
        SCOPED_TRACE(t.name);
        resetConverter();
        channelCount = 1;
        chNote[0] = t.note;
        chVelocity[0] = t.velocity;
        chDelay[0] = t.delay;
        startPattern(nullptr);
        writeRow(nullptr);
        EXPECT_EQ(pendingPattern(), t.cell);
        // Only the velocity records that the cell is out; note and delay stay as they were, so the
        // note is still known while later rows get 0x80.
        EXPECT_EQ(chVelocity[0], kCellWritten);
        EXPECT_EQ(chNote[0], t.note);
        EXPECT_EQ(chDelay[0], t.delay);
    }
}

TEST_F(Cells, SecondRowOfAWrittenNoteIsEmpty) {
    channelCount = 2;
    chNote[0] = 60;
    chVelocity[0] = 100;
    chVelocity[1] = 0;
    startPattern(nullptr);
    writeRow(nullptr);
    writeRow(nullptr);
    EXPECT_EQ(pendingPattern(), (bytes{0x87, 49, 1, 0x42, 0x81, 0x61, 0x80, 0x80}));
    // patternRow counts from 0, so after two rows it names the second.
    EXPECT_EQ(patternRow, 1);
}

struct noteCase {
    int midiNote;
    int octaves;
    int xmNote;
};

// Note 60 becomes 60 - 11 = 49, and each octave moves it by 12. Note 127 up 4 octaves gives 164,
// and six octaves down bring it to 92, the first value within 96.
const noteCase kNotes[] = {
    {60, 0, 49}, {60, -1, 37}, {60, 1, 61}, {12, 0, 1}, {107, 0, 96}, {59, 4, 96},
    // Outside 1..96: the same note name, whole octaves into range.
    {11, 0, 12}, {108, 0, 85}, {0, -4, 1}, {127, 4, 92}, {120, 4, 85}, {5, -4, 6},
};

TEST(XmNotes, TransposedNotesStayInRangeWithTheirNoteName) {
    for (const noteCase& t : kNotes) {
        SCOPED_TRACE(std::to_string(t.midiNote) + " by " + std::to_string(t.octaves));
        EXPECT_EQ(xmNoteOf(t.midiNote, t.octaves), t.xmNote);
    }
}

TEST_F(Cells, NoteByteFollowsTheTransposition) {
    channelCount = 1;
    transpose = -1;
    chNote[0] = 60;
    chVelocity[0] = 100;
    startPattern(nullptr);
    writeRow(nullptr);
    EXPECT_EQ(pendingPattern(), (bytes{0x87, 37, 1, 0x42}));
}

TEST_F(Cells, InstrumentsAreNumberedInOrderOfFirstUse) {
    // Programs 8k..8k+7 play the bank's sample k: programs 17 and 23 share sample 2.
    channelCount = 4;
    const uint8_t programs[] = {40, 17, 40, 23};
    for (uint8_t c = 0; c < 4; ++c) {
        chNote[c] = 60;
        chVelocity[c] = 100;
        // MIDI channels 3 to 6 differ from the module's channels 0 to 3, so the right program is
        // found only by going through chMidiChannel.
        chMidiChannel[c] = static_cast<uint8_t>(3 + c);
        programOf[3 + c] = programs[c];
    }
    startPattern(nullptr);
    writeRow(nullptr);
    EXPECT_EQ(pendingPattern(), (bytes{0x87, 49, 1, 0x42, 0x87, 49, 2, 0x42, 0x87, 49, 1, 0x42,
                                       0x87, 49, 2, 0x42}));
    // Programs 40, 17, 40, 23 give samples 5, 2, 5, 2, so four notes need two instruments; the
    // bank counts them from 0, the cells from 1.
    EXPECT_EQ(bank.instrumentCount(), 2);
    EXPECT_EQ(bank.sampleOfInstrument(0), 5);
    EXPECT_EQ(bank.sampleOfInstrument(1), 2);
}

}  // namespace
