// Where the two builds part: the real-mode heap's limits on chunk bodies and
// on the track array, and what a failed allocation does.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "midi/midi.h"
#include "platform/profile.h"
#include "support/midimerge.h"
#include "support/outofmemory.h"
#include "tools/midibytes.h"

namespace {

enum class outcome {
    reads,          // read whole; the last track has lastLength bytes
    outOfMemory,    // "Not enough memory!" and an abnormal end
    tooManyTracks,  // no track array at all
};

struct limitCase {
    const char* name;
    bytes file;
    outcome in32;
    outcome in16;
    uint32_t lastLength;
    int merged;  // events the merge hands out; -1 where the format is invalid
};

void PrintTo(const limitCase& c, std::ostream* os) {
    *os << c.name;
}

// A header announcing count tracks, followed by as many of one note each.
bytes manyTracks(uint16_t count) {
    bytes out = headerChunk(1, count, 96);
    for (uint16_t i = 0; i < count; ++i) {
        out = out + track().noteOn(0, 0, 60, 100).chunk();
    }
    return out;
}

// A track chunk whose body is exactly size bytes (16384 or more): one note,
// a text event filling the rest, End-of-Track.
bytes trackOfSize(uint32_t size) {
    const uint32_t fixed = 4 + 6 + 4;  // note; delta, FF 01, 3-byte length; End-of-Track
    return track().noteOn(0, 0, 60, 100).text(0, std::string(size - fixed, 'x')).chunk();
}

const limitCase kLimits[] = {
    {"zeroByteFile", {}, outcome::reads, outcome::outOfMemory, 0, -1},
    {"headerOfLengthZero", chunk("MThd", {}), outcome::reads, outcome::outOfMemory, 0, -1},
    {"fileEndsInsideTheHead", {'M', 'T', 'h', 'd', 0x00, 0x00}, outcome::reads,
     outcome::outOfMemory, 0, -1},
    {"fewerTracksThanAnnounced",
     headerChunk(1, 3, 96) + track().noteOn(0, 0, 60, 1).chunk() +
         track().noteOn(5, 1, 61, 1).chunk(),
     outcome::reads, outcome::outOfMemory, 0, 2},
    {"trackOfLengthZero", headerChunk(1, 1, 96) + chunk("MTrk", {}), outcome::reads,
     outcome::outOfMemory, 0, 0},
    {"bodyAtTheLimit", headerChunk(1, 1, 96) + trackOfSize(65510), outcome::reads, outcome::reads,
     65510, 1},
    {"bodyOverTheLimit", headerChunk(1, 1, 96) + trackOfSize(65511), outcome::reads,
     outcome::outOfMemory, 65511, 1},
    {"bodyAnnouncedOverTheLimit",
     headerChunk(1, 1, 96) + bytes{'M', 'T', 'r', 'k'} + be32(0xFFFFFFFF), outcome::reads,
     outcome::outOfMemory, 0, 0},
    {"tracksThatFitTheArray", manyTracks(1559), outcome::reads, outcome::reads, 8, 1559},
    {"tracksFillingTheArray", manyTracks(1560), outcome::reads, outcome::outOfMemory, 8, 1560},
    {"tracksBeyondTheArray", manyTracks(1561), outcome::reads, outcome::tooManyTracks, 8, 1561},
};

class buildLimits : public testing::TestWithParam<limitCase> {};

TEST_P(buildLimits, readOrRefuse) {
    const limitCase& c = GetParam();
    midiFile f;
    switch (profile::kIs16Bit ? c.in16 : c.in32) {
    case outcome::outOfMemory:
        expectOutOfMemory([&] { readBytes(f, c.file); });
        break;
    case outcome::tooManyTracks:
        readBytes(f, c.file);
        EXPECT_EQ(nullptr, f.tracks);
        EXPECT_EQ(midiFault::tooManyTracks, f.fault());
        EXPECT_EQ(nullptr, f.track(0));
        EXPECT_TRUE(f.allTracksDone());
        EXPECT_EQ(-1, f.earliestTrack());
        f.rewind();
        EXPECT_TRUE(mergeAll(f).empty());
        break;
    case outcome::reads: {
        readBytes(f, c.file);
        midiTrack* last = f.track(f.getHeader().numTracks() - 1);
        ASSERT_NE(nullptr, last);
        EXPECT_EQ(c.lastLength, last->length);
        if (c.merged >= 0) {
            EXPECT_EQ(midiFault::none, f.fault());
            EXPECT_EQ(static_cast<size_t>(c.merged), mergeAll(f).size());
        }
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(midiFile, buildLimits, testing::ValuesIn(kLimits),
                         [](const auto& info) { return std::string(info.param.name); });

// A chunk head announcing 4 GB, then zero bytes for as long as it is asked.
class endlessChunk final : public midiSource {
public:
    size_t readBlock(uint8_t* dst, size_t n) override {
        if (sent < head.size()) {
            size_t step = std::min(n, head.size() - sent);
            std::memcpy(dst, head.data() + sent, step);
            sent += step;
            return step;
        }
        std::memset(dst, 0, n);
        return n;
    }

private:
    bytes head = bytes{'M', 'T', 'r', 'k'} + be32(0xFFFFFFFF);
    size_t sent = 0;
};

TEST(midiChunk, failedAllocationEndsTheProgram) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs the address space that this test takes away";
#endif
    expectOutOfMemory([] {
        // The body can never grow to 4 GB in an address space of 512 MB.
        rlimit limit{512u << 20, 512u << 20};
        setrlimit(RLIMIT_AS, &limit);
        endlessChunk source;
        midiTrack t;
        t.read(source);
    });
}

}  // namespace
