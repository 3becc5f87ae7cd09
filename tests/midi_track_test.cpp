// Stepping through one track: skipped events, absolute times, running status.
#include <gtest/gtest.h>

#include <vector>

#include "midi/midi.h"
#include "support/midimerge.h"
#include "tools/midibytes.h"

namespace {

// A track read from the chunk with this body, not yet mergedEvent.
void load(midiTrack& t, const bytes& body) {
    // These bytes and the source over them end with this call, while the tests step through the
    // track afterwards, so a track must not need either once it is read.
    bytes file = chunk("MTrk", body);
    midiMemorySource source(file.data(), file.size());
    t.read(source);
}


// Every event that nextEvent answers, with the time after each, as track 0.
std::vector<mergedEvent> walk(midiTrack& t) {
    std::vector<mergedEvent> out;
    // Each event is turned into a mergedEvent before the next call, because nextEvent answers the
    // same object each time with new contents.
    for (midiEvent* e = t.nextEvent(); e != nullptr; e = t.nextEvent()) {
        out.push_back(eventOf(0, t, *e));
    }
    return out;
}

TEST(midiTrack, emptyBodyHasNoEvent) {
    // The file ends right behind the chunk head; that leaves a body of length
    // 0 in both builds.
    bytes file = bytes{'M', 'T', 'r', 'k'} + be32(4);
    // The head announces 4 bytes that do not follow it. The length checked below is what is there,
    // not what was announced.
    midiMemorySource source(file.data(), file.size());
    midiTrack t;
    t.read(source);
    ASSERT_EQ(0u, t.length);
    EXPECT_EQ(nullptr, t.nextEvent());
    EXPECT_TRUE(t.atEnd());
    EXPECT_EQ(nullptr, t.currentEvent());
    EXPECT_EQ(0u, t.time());
}

// Without a read, rewind has no first event to stand on and must leave the track at its end.
TEST(midiTrack, unreadTrackIsAtItsEnd) {
    midiTrack t;
    EXPECT_TRUE(t.atEnd());
    EXPECT_EQ(nullptr, t.nextEvent());
    EXPECT_EQ(nullptr, t.currentEvent());
    t.rewind();
    EXPECT_TRUE(t.atEnd());
}

// Skipped events still move the clock: 10 + 20 = 30. A null answer does not mean a null
// currentEvent, which here is the end-of-track event.
TEST(midiTrack, onlySkippedEventsAddTheirTimes) {
    midiTrack t;
    load(t, track().text(10, "a").event(20, {0xB0, 0x07, 0x64}).body());
    EXPECT_EQ(nullptr, t.nextEvent());
    EXPECT_TRUE(t.atEnd());
    EXPECT_EQ(30u, t.time());
    ASSERT_NE(nullptr, t.currentEvent());
    EXPECT_EQ(0x2F, t.currentEvent()->command);
}

// An expected event lists track, absolute time, command, channel and two parameters. A tempo
// spreads its three bytes over the last three: 500000 is 0x07A120, stored as 0xA1, 0x07, 0x20.
struct walkCase {
    const char* name;
    bytes body;
    std::vector<mergedEvent> events;
};

void PrintTo(const walkCase& c, std::ostream* os) {
    *os << c.name;
}

// Times are sums of all deltas, skipped ones included: 10 + 5 gives 15. In
// skippedControllerSetsRunningStatus, 0x0A 0x40 must decode under 0xB1 and be skipped; under the
// older 0x91 they would show up as a note. The five length bytes of the last case hold 0xFFFFFFFF,
// which would wrap if added to a 32-bit position.
const walkCase kWalks[] = {
    {"skippedMetaTimeCounts",
     track().noteOn(0, 0, 60, 100).text(96, "x").noteOff(0, 0, 60).body(),
     {{0, 0, 0x90, 0, 60, 100}, {0, 96, 0x80, 0, 60, 64}}},
    {"runningStatusAcrossSkippedMeta",
     track().noteOn(0, 3, 60, 100).text(10, "x").event(5, {0x3E, 0x50}).body(),
     {{0, 0, 0x90, 3, 60, 100}, {0, 15, 0x90, 3, 0x3E, 0x50}}},
    {"runningStatusAcrossSysEx",
     track().program(4, 2, 7).event(1, {0xF0, 0x01, 0xF7}).event(2, {0x09}).body(),
     {{0, 4, 0xC0, 2, 7, 0}, {0, 7, 0xC0, 2, 9, 0}}},
    {"skippedControllerSetsRunningStatus",
     track().noteOn(0, 1, 60, 100).event(1, {0xB1, 0x07, 0x64}).event(1, {0x0A, 0x40}).body(),
     {{0, 0, 0x90, 1, 60, 100}}},
    {"tempoAndProgram",
     track().tempo(0, 500000).program(48, 9, 0).body(),
     {{0, 0, 0x51, 0xA1, 0x07, 0x20}, {0, 48, 0xC0, 9, 0, 0}}},
    // 16 skipped events of 0x0FFFFFFF ticks, then 0x20 more: past 32 bits,
    // the time reads as the latest there is instead of wrapping to 0x10.
    {"timeBeyond32BitsDoesNotWrap",
     [] {
         // Sixteen deltas of 0x0FFFFFFF, the largest that four 7-bit groups hold, come to
         // 0xFFFFFFF0, so the final 0x20 crosses the limit.
         track t;
         for (int i = 0; i < 16; ++i) {
             t.text(0x0FFFFFFF, "");
         }
         return t.noteOn(0x20, 0, 60, 1).body();
     }(),
     {{0, 0xFFFFFFFF, 0x90, 0, 60, 1}}},
    // A cut last event is dropped; the events before it stay.
    {"cutLastEventDropped", track().noteOn(0, 0, 60, 100).raw({0x10, 0x90, 0x3C}).body(false),
     {{0, 0, 0x90, 0, 60, 100}}},
    {"sysExPastTheBodyEndsTheTrack",
     track().noteOn(0, 0, 60, 100).raw({0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x01})
         .body(false),
     {{0, 0, 0x90, 0, 60, 100}}},
};

class trackWalk : public testing::TestWithParam<walkCase> {};

TEST_P(trackWalk, answersTheEventsNotSkipped) {
    midiTrack t;
    load(t, GetParam().body);
    EXPECT_EQ(GetParam().events, walk(t));
    EXPECT_TRUE(t.atEnd());
    // Position and cursor must agree on the end of the body, even where a cut or oversized event
    // ended the walk early.
    EXPECT_EQ(t.length, static_cast<uint32_t>(t.position));
    EXPECT_EQ(t.data + t.length, t.cursor);
}

INSTANTIATE_TEST_SUITE_P(midiTrack, trackWalk, testing::ValuesIn(kWalks),
                         [](const auto& info) { return std::string(info.param.name); });

// The last event is answered by the same call that makes atEnd true, so a loop must stop on null;
// stopping on atEnd would lose this note-off.
TEST(midiTrack, noteOffEndingTheBodyLeavesTheTrackAtItsEnd) {
    midiTrack t;
    load(t, track().noteOn(0, 0, 60, 100).noteOff(96, 0, 60).body(false));
    ASSERT_NE(nullptr, t.nextEvent());
    EXPECT_FALSE(t.atEnd());
    midiEvent* off = t.nextEvent();
    ASSERT_NE(nullptr, off);
    EXPECT_EQ(0x80, off->command);
    EXPECT_EQ(96u, t.time());
    EXPECT_TRUE(t.atEnd());
}

// The text's 7 ticks are added once, giving 12, and a further call adds nothing.
TEST(midiTrack, nextEventAfterTheEndAnswersNullAgain) {
    midiTrack t;
    load(t, track().noteOn(5, 0, 60, 100).text(7, "end").body());
    ASSERT_NE(nullptr, t.nextEvent());
    EXPECT_EQ(nullptr, t.nextEvent());
    EXPECT_EQ(12u, t.time());
    EXPECT_EQ(nullptr, t.nextEvent());
    EXPECT_EQ(12u, t.time());
    EXPECT_TRUE(t.atEnd());
}

// After rewind the first unskipped event is already decoded, at 3 + 9 = 12, so nextEvent would
// answer the second. The first is therefore taken from currentEvent before walking the rest.
TEST(midiTrack, rewindStandsOnTheFirstEventAgain) {
    midiTrack t;
    load(t, track().text(3, "x").noteOn(9, 4, 60, 100).event(1, {0x3C, 0x00}).body());
    std::vector<mergedEvent> first = walk(t);
    ASSERT_TRUE(t.atEnd());
    t.rewind();
    EXPECT_FALSE(t.atEnd());
    EXPECT_EQ(12u, t.time());
    ASSERT_NE(nullptr, t.currentEvent());
    // The running status began anew: the data bytes decode as before.
    std::vector<mergedEvent> again{eventOf(0, t, *t.currentEvent())};
    std::vector<mergedEvent> rest = walk(t);
    again.insert(again.end(), rest.begin(), rest.end());
    EXPECT_EQ(first, again);
}

TEST(midiTrack, eventPointerIsTheTracksOwn) {
    midiTrack t;
    load(t, track().noteOn(0, 0, 60, 100).noteOn(1, 0, 62, 100).body());
    midiEvent* first = t.nextEvent();
    EXPECT_EQ(first, t.currentEvent());
    EXPECT_EQ(first, t.nextEvent());
    // The pointer from the first call now shows the second note, so a caller must copy what it
    // wants to keep.
    EXPECT_EQ(62, first->param1);
}

}  // namespace
