// The header chunk's words: format, track count and division.
#include <gtest/gtest.h>

#include "midi/midi.h"
#include "tools/midibytes.h"

namespace {

// Sentinel for the two unsigned words; format() is signed and answers -1 instead.
constexpr uint16_t kNone = 0xFFFF;

struct headerCase {
    const char* name;
    bytes chunkBytes;
    // 0, 1 or 2 as stored; other values become -1.
    int16_t format;
    uint16_t tracks;
    uint16_t division;
};

void PrintTo(const headerCase& c, std::ostream* os) {
    *os << c.name;
}

// Words are read high byte first: 01 E0 is 480. formatHighByteSet holds 0x0100, which a look at
// the low byte alone would take for format 0. An SMPTE division comes back as its raw word,
// 0xE728. The identifier plays no part: a track body of 00 FF 2F 00 gives format 255, hence -1, a
// count of 0x2F00 and no division. In halfDivision one byte of two is not enough for a word.
const headerCase kHeaders[] = {
    {"formatOne", chunk("MThd", {0x00, 0x01, 0x00, 0x02, 0x00, 0x60}), 1, 2, 96},
    {"formatZero", chunk("MThd", {0x00, 0x00, 0x00, 0x01, 0x01, 0xE0}), 0, 1, 480},
    {"formatTwo", chunk("MThd", {0x00, 0x02, 0x00, 0x03, 0x00, 0x60}), 2, 3, 96},
    {"formatThree", chunk("MThd", {0x00, 0x03, 0x00, 0x01, 0x00, 0x60}), -1, 1, 96},
    {"formatHighByteSet", chunk("MThd", {0x01, 0x00, 0x00, 0x01, 0x00, 0x60}), -1, 1, 96},
    {"smpteDivision", chunk("MThd", {0x00, 0x01, 0x00, 0x01, 0xE7, 0x28}), 1, 1, 0xE728},
    {"longBody", chunk("MThd", {0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0xAA, 0xBB}), 0, 0x0102, 0x0304},
    {"notMThd", chunk("MTrk", {0x00, 0x01, 0x00, 0x04, 0x00, 0x78}), 1, 4, 120},
    {"trackBodyAsHeader", chunk("MTrk", {0x00, 0xFF, 0x2F, 0x00}), -1, 0x2F00, kNone},
    // Bodies too short to hold a word answer that word's sentinel.
    {"oneByte", chunk("MThd", {0x00}), -1, kNone, kNone},
    {"formatOnly", chunk("MThd", {0x00, 0x01}), 1, kNone, kNone},
    {"threeBytes", chunk("MThd", {0x00, 0x01, 0x00}), 1, kNone, kNone},
    {"noDivision", chunk("MThd", {0x00, 0x01, 0x00, 0x02}), 1, 2, kNone},
    {"halfDivision", chunk("MThd", {0x00, 0x01, 0x00, 0x02, 0x00}), 1, 2, kNone},
};

class headerWords : public testing::TestWithParam<headerCase> {};

TEST_P(headerWords, answerFromTheBody) {
    const headerCase& c = GetParam();
    midiMemorySource source(c.chunkBytes.data(), c.chunkBytes.size());
    midiHeader header;
    header.read(source);
    // Comparing as a string also requires id to be ended by a zero after its four characters.
    EXPECT_EQ(std::string(c.chunkBytes.begin(), c.chunkBytes.begin() + 4), header.id);
    EXPECT_EQ(c.format, header.format());
    EXPECT_EQ(c.tracks, header.numTracks());
    EXPECT_EQ(c.division, header.division());
    // The answers leave the body as it was read.
    EXPECT_EQ(bytes(c.chunkBytes.begin() + 8, c.chunkBytes.end()),
              bytes(header.data, header.data + header.length));
}

INSTANTIATE_TEST_SUITE_P(midiHeader, headerWords, testing::ValuesIn(kHeaders),
                         [](const auto& info) { return std::string(info.param.name); });

// Before any read there is no body, and the answers are those of one too short for its words.
TEST(midiHeader, unreadHeaderAnswersSentinels) {
    midiHeader header;
    EXPECT_EQ(-1, header.format());
    EXPECT_EQ(kNone, header.numTracks());
    EXPECT_EQ(kNone, header.division());
}

// Reads the same bytes as the chosen chunk type, since isValid depends on the identifier which
// that type expects.
template <class chunkType>
bool validAfterReading(const bytes& file) {
    midiMemorySource source(file.data(), file.size());
    chunkType c;
    c.read(source);
    return c.isValid();
}

TEST(midiChunk, identifierChecks) {
    bytes mthd = chunk("MThd", {0x00, 0x00, 0x00, 0x01, 0x00, 0x60});
    bytes mtrk = chunk("MTrk", {0x00, 0xFF, 0x2F, 0x00});
    EXPECT_TRUE(validAfterReading<midiHeader>(mthd));
    // A wrong identifier does not stop the read; it shows only when isValid is asked, so callers
    // have to ask.
    EXPECT_FALSE(validAfterReading<midiHeader>(mtrk));
    EXPECT_TRUE(validAfterReading<midiTrack>(mtrk));
    EXPECT_FALSE(validAfterReading<midiTrack>(mthd));
}

}  // namespace
