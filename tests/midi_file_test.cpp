// A whole MIDI file: reading its tracks, the merge in time order, rewind and
// the faults that make a file unusable.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "midi/midi.h"
#include "support/midimerge.h"
#include "tools/midibytes.h"

namespace {

// Skipped events that take a track 0x7FFFFFF8 ticks further.
track lateStart(track t = track()) {
    // 0x0FFFFFFF is the largest delta that four bytes can hold, and eight of them make 0x7FFFFFF8.
    // A following delta of 7 then reaches 0x7FFFFFFF, the first time that counts as late, while 6
    // stays just below it.
    for (int i = 0; i < 8; ++i) {
        t.text(0x0FFFFFFF, "");
    }
    return t;
}

// Ties occur at 480, between tracks 0 and 1, and at 500, between tracks 0 and 2. Track 1 also has
// two notes at 480, which must keep their order.
TEST(midiFile, mergeTakesEarliestLowestTrackOnTies) {
    midiFile f;
    readBytes(f, smf(1, 96,
                     {track().noteOn(480, 0, 60, 100).noteOff(20, 0, 60),
                      track().noteOn(480, 1, 62, 90).noteOn(0, 1, 64, 80).noteOff(100, 1, 62),
                      track().program(0, 2, 5).text(250, "x").noteOn(250, 2, 67, 70)}));
    // Track, time, command, channel, param1, param2. Track 2's text event is not handed out, but
    // its 250 ticks count: the note comes at 250 + 250 = 500.
    const std::vector<mergedEvent> expected = {
        {2, 0, 0xC0, 2, 5, 0},      {0, 480, 0x90, 0, 60, 100}, {1, 480, 0x90, 1, 62, 90},
        {1, 480, 0x90, 1, 64, 80},  {0, 500, 0x80, 0, 60, 64},  {2, 500, 0x90, 2, 67, 70},
        {1, 580, 0x80, 1, 62, 64},
    };
    EXPECT_EQ(expected, mergeAll(f));
    // Merging leaves the tracks at their ends, so a second pass needs the rewind and must then
    // give the same list.
    f.rewind();
    EXPECT_EQ(expected, mergeAll(f));
}

TEST(midiFile, earliestTrackPassesOverFinishedAndLateTracks) {
    midiFile f;
    // Track 0's only note ends its body, so it is done at tick 100.
    bytes done = chunk("MTrk", track().noteOn(100, 0, 60, 100).body(false));
    // At 0x7FFFFFF8 + 7 = 0x7FFFFFFF, the time at which a track is no longer picked.
    bytes late = lateStart().noteOn(7, 0, 60, 100).chunk();
    bytes file = chunk("MThd", be16(1) + be16(4) + be16(96)) + done + late +
                 track().noteOn(960, 0, 62, 100).chunk() + track().noteOn(50, 0, 64, 100).chunk();
    readBytes(f, file);
    // Reading already places a track on its first event. Here that event uses up the body, so the
    // track is at its end before anything was taken from it.
    ASSERT_TRUE(f.track(0)->atEnd());
    EXPECT_EQ(100u, f.track(0)->time());
    EXPECT_EQ(0x7FFFFFFFu, f.track(1)->time());
    EXPECT_EQ(3, f.earliestTrack());
    f.track(3)->nextEvent();  // on to End-of-Track: done
    // Track 0 stands at 100, earlier than track 2 at 960, but is passed over because it is
    // finished.
    EXPECT_EQ(2, f.earliestTrack());
    f.track(2)->nextEvent();
    // Only the track at 0x7FFFFFFF is left: no track is named.
    EXPECT_FALSE(f.allTracksDone());
    // The result -1 does not mean that all tracks are done; a caller has to ask allTracksDone to
    // tell the two cases apart.
    EXPECT_EQ(-1, f.earliestTrack());
}

TEST(midiFile, trackBounds) {
    midiFile f;
    EXPECT_EQ(nullptr, f.track(0));
    readBytes(f, smf(1, 96, {track(), track(), track()}));
    EXPECT_EQ(nullptr, f.track(-1));
    EXPECT_EQ(nullptr, f.track(3));
    // The pointer leads into the file's own array, so moving a track through it moves the one that
    // the merge uses.
    EXPECT_EQ(&f.tracks[2], f.track(2));
    EXPECT_EQ(&f.header, &f.getHeader());
}

TEST(midiFile, noTracksIsDoneAtOnce) {
    midiFile f;
    readBytes(f, smf(0, 96, {}));
    // An array of no tracks still exists, which keeps an empty file distinct from one whose track
    // array could not be had.
    ASSERT_NE(nullptr, f.tracks);
    EXPECT_EQ(nullptr, f.track(0));
    EXPECT_TRUE(f.allTracksDone());
    EXPECT_EQ(-1, f.earliestTrack());
}

TEST(midiFile, readsOnlyTheAnnouncedTracksFromAFile) {
    bytes first = track().noteOn(0, 0, 60, 100).chunk();
    bytes second = track().noteOn(5, 1, 61, 100).chunk();
    bytes third = track().noteOn(1, 2, 62, 100).chunk();
    // Put together by hand so that the header can announce two tracks while three follow.
    bytes file = chunk("MThd", be16(1) + be16(2) + be16(96)) + first + second + third;
    FILE* stream = standardFileOf(file);
    ASSERT_NE(nullptr, stream);
    midiFile f;
    f.read(stream);
    // The stream stops where the third track begins: the announced count ends the reading, not the
    // end of the file.
    EXPECT_EQ(static_cast<long>(file.size() - third.size()), std::ftell(stream));
    std::fclose(stream);
    EXPECT_EQ((std::vector<mergedEvent>{{0, 0, 0x90, 0, 60, 100}, {1, 5, 0x90, 1, 61, 100}}),
              mergeAll(f));
}

TEST(midiFile, invalidFormatGivesSentinelsAndRewindsNothing) {
    midiFile f;
    // Format 3 is outside 0 to 2, so format() answers -1 although the track itself is read and can
    // be stepped through.
    readBytes(f, chunk("MThd", be16(3) + be16(1) + be16(96)) + track().noteOn(0, 0, 60, 1).chunk());
    ASSERT_EQ(-1, f.getHeader().format());
    EXPECT_EQ(-1, f.earliestTrack());
    midiTrack* t = f.track(0);
    ASSERT_NE(nullptr, t);
    t->nextEvent();
    ASSERT_TRUE(t->atEnd());
    // With an invalid format the answer stays false even when the only track is at its end, so a
    // loop waiting for it would not stop.
    EXPECT_FALSE(f.allTracksDone());
    f.rewind();
    EXPECT_TRUE(t->atEnd());
}

struct faultCase {
    const char* name;
    bytes file;
    midiFault fault;
};

void PrintTo(const faultCase& c, std::ostream* os) {
    *os << c.name;
}

// Decodes to 0xFFFFFFFF, which as a signed delta is -1, the mark for no event.
const bytes kBadDelta = {0x8F, 0xFF, 0xFF, 0xFF, 0x7F};

// What counts is whether the merge would hand the event out: a bad delta or a late time on a
// skipped event is no fault, on a note it is. The late cases lie around 0x7FFFFFFF: after
// lateStart a delta of 6 passes and 7 fails. A header body needs six bytes for its three words, so
// five are still too short.
const faultCase kFaults[] = {
    {"sound", smf(1, 96, {track().noteOn(0, 0, 60, 100), track().noteOn(10, 0, 61, 100)}),
     midiFault::none},
    {"headerOfThreeBytes", chunk("MThd", {0x00, 0x01, 0x00}), midiFault::shortHeader},
    {"headerOfFiveBytes",
     chunk("MThd", {0x00, 0x01, 0x00, 0x01, 0x00}) + track().noteOn(0, 0, 60, 1).chunk(),
     midiFault::shortHeader},
    {"noteWithNoEventDelta",
     headerChunk(1, 1, 96) + track().raw(kBadDelta + bytes{0x90, 60, 100}).chunk(),
     midiFault::badDelta},
    {"skippedEventWithNoEventDelta",
     headerChunk(1, 1, 96) +
         track().noteOn(0, 0, 60, 1).raw(kBadDelta + bytes{0xFF, 0x01, 0x00}).chunk(),
     midiFault::none},
    // Skipped events carry the time past 2^32: the note is late, not at tick 4.
    {"noteAfterTheTimePasses32Bits",
     headerChunk(1, 1, 96) +
         track().raw(kBadDelta + bytes{0xFF, 0x01, 0x00}).noteOn(5, 0, 60, 1).chunk(),
     midiFault::lateEvent},
    // The merge never hands out an event that ends its track's body.
    {"lastEventWithNoEventDelta",
     headerChunk(1, 1, 96) +
         chunk("MTrk", track().raw(kBadDelta + bytes{0x90, 60, 100}).body(false)),
     midiFault::none},
    {"noteAtLateTime", headerChunk(1, 1, 96) + lateStart().noteOn(7, 0, 60, 1).chunk(),
     midiFault::lateEvent},
    {"lateNoteInSecondTrack",
     headerChunk(1, 2, 96) + track().noteOn(0, 0, 60, 1).chunk() +
         lateStart().noteOn(9, 0, 60, 1).chunk(),
     midiFault::lateEvent},
    {"noteJustBeforeLateTime", headerChunk(1, 1, 96) + lateStart().noteOn(6, 0, 60, 1).chunk(),
     midiFault::none},
    {"onlySkippedEventsLate", headerChunk(1, 1, 96) + lateStart().text(100, "").chunk(),
     midiFault::none},
};

class fileFault : public testing::TestWithParam<faultCase> {};

TEST_P(fileFault, isFoundAndTheTracksAreRewound) {
    // Both hold the same bytes, but fault() walks only through the first; equal merges show that
    // the walk left no trace.
    midiFile walked;
    midiFile fresh;
    readBytes(walked, GetParam().file);
    readBytes(fresh, GetParam().file);
    EXPECT_EQ(GetParam().fault, walked.fault());
    if (GetParam().fault == midiFault::none) {
        EXPECT_EQ(mergeAll(fresh), mergeAll(walked));
    }
}

INSTANTIATE_TEST_SUITE_P(midiFile, fileFault, testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(midiFile, faultLeavesEveryTrackOnItsFirstEvent) {
    // The walk stops at the late note in track 1; every track stands on its
    // first event again.
    bytes file = headerChunk(1, 3, 96) + track().noteOn(3, 0, 60, 1).noteOn(3, 0, 61, 1).chunk() +
                 lateStart(track().noteOn(1, 0, 59, 1)).noteOn(6, 0, 60, 1).chunk() +
                 track().noteOn(4, 0, 62, 1).chunk();
    midiFile f;
    readBytes(f, file);
    ASSERT_EQ(midiFault::lateEvent, f.fault());
    EXPECT_EQ(3u, f.track(0)->time());
    // The time alone could be reset while the old event stays, so the key is checked as well: 60
    // is the first note, 61 the second.
    EXPECT_EQ(60, f.track(0)->currentEvent()->param1);
    EXPECT_EQ(1u, f.track(1)->time());
    EXPECT_EQ(59, f.track(1)->currentEvent()->param1);
    EXPECT_EQ(4u, f.track(2)->time());
}

}  // namespace
