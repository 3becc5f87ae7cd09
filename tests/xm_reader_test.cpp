// The tests' XM reader: it walks a module that adds up and names the offset
// where one does not.
#include "support/xmreader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/converter.h"

namespace {

// An instrument without samples: 4 + 22 + 1 + 2 + 4 bytes make the 33 its own size field states.
bytes credit() {
    bytes name(22, ' ');
    return le32(33) + name + bytes{0} + le16(0) + bytes{0x1E, 0, 0, 0x36};
}

// sampleLength goes only into the sample header; the data is always four bytes, so only 4 adds up.
bytes sampled(uint32_t sampleLength) {
    bytes header = le32(263) + bytes(22, 'x') + bytes{0} + le16(1) + le32(40);
    header.resize(263, 0);
    bytes sample = le32(sampleLength) + bytes(36, 0);
    return header + sample + bytes(4, 0x11);
}

// Two channels, one stored pattern, one sampled instrument of 4 bytes of data.
bytes goodModule() {
    // 0x87 says that note, instrument and volume follow, 0x81 a note alone. The sampled instrument
    // and twelve credits make the 13 announced.
    bytes m = moduleHeader({"song.xm", 2, 2, 13}) +
              storedPattern(2, {{0, {0x87, 49, 1, 0x42, 0x81, 0x61}}}) + sampled(4);
    for (int i = 0; i < 12; ++i) {
        m = m + credit();
    }
    return m;
}

constexpr size_t kPattern = 336;
// Past the 9-byte pattern header, row 0 takes 6 bytes and each empty cell of the other 63 rows
// one: 336 + 9 + 6 + 126 = 477.
constexpr size_t kInstrument = kPattern + 9 + 6 + 63 * 2;

TEST(XmReader, WalksAModuleThatAddsUp) {
    xmModule m;
    ASSERT_EQ(readXm(goodModule(), m), "");
    EXPECT_EQ(m.channels, 2);
    EXPECT_EQ(m.songLength, 2);
    EXPECT_EQ(m.order[1], 1);  // names the pattern that is not stored
    ASSERT_EQ(m.patterns.size(), 1u);
    EXPECT_EQ(m.cell(0, 0, 0).note, 49);
    EXPECT_EQ(m.cell(0, 0, 0).volume, 0x42);
    // The flags 0x87 announce no effect, and an absent field reads as -1.
    EXPECT_EQ(m.cell(0, 0, 0).effect, -1);
    EXPECT_EQ(m.cell(0, 0, 1).raw, (bytes{0x81, 0x61}));
    EXPECT_EQ(m.cell(0, 63, 1).raw, bytes{0x80});
    ASSERT_EQ(m.instruments.size(), 13u);
    EXPECT_EQ(m.instruments[0].sampleLengths, std::vector<uint32_t>{4});
    EXPECT_EQ(m.instruments[12].headerSize, 33u);
}

// The damage edits a good module in place; said need only occur somewhere in the reader's message.
struct damageCase {
    const char* name;
    std::function<void(bytes&)> damage;
    std::string said;
};

// Byte 68 is the channel count: the 128 stored cells are too few for 4 * 64 and too many for 64. A
// 1 in the sample length's third byte adds 65536. The value 49 lacks the high bit, so it opens a
// five-byte unpacked cell with one byte left.
const damageCase kDamage[] = {
    {"lastByteMissing", [](bytes& m) { m.pop_back(); }, "runs past the end"},
    {"byteAfterTheEnd", [](bytes& m) { m.push_back(0); }, "1 bytes after the last instrument"},
    {"packedSizeOneShort", [](bytes& m) { m[kPattern + 7] -= 1; },
     "at offset " + std::to_string(kInstrument - 1)},
    {"rowsOfMoreChannels", [](bytes& m) { m[68] = 4; }, "packed data ends after"},
    {"rowsOfFewerChannels", [](bytes& m) { m[68] = 1; }, "packed bytes left after the last row"},
    {"songLengthZero", [](bytes& m) { m[64] = 0; }, "song length 0 outside 1..256 at offset 64"},
    {"instrumentHeaderTooShort", [](bytes& m) { m[kInstrument] = 30, m[kInstrument + 1] = 0; },
     "instrument header size 30 below 33 at offset " + std::to_string(kInstrument)},
    {"sampleDataPastTheEnd", [](bytes& m) { m[kInstrument + 263 + 2] = 1; },
     "sample data at offset " + std::to_string(kInstrument + 263 + 40)},
    {"noSeparator", [](bytes& m) { m[37] = 0; }, "at offset 37"},
    {"unpackedCellCutByItsPattern", [](bytes& m) { m[kInstrument - 1] = 49; },
     "cell runs past its pattern's packed data at offset " + std::to_string(kInstrument - 1)},
};

TEST(XmReader, NamesWhereAModuleDoesNotAddUp) {
    for (const damageCase& t : kDamage) {
        SCOPED_TRACE(t.name);
        // Built anew for each case, so that damage does not accumulate.
        bytes m = goodModule();
        t.damage(m);
        xmModule read;
        std::string said = readXm(m, read);
        EXPECT_NE(said.find(t.said), std::string::npos) << said;
    }
}

// 0x99 announces note, effect and parameter, so each cell takes four bytes and the eight make two
// cells without a row width.
TEST(XmReader, CellsOfASongWithoutChannelsAreReadInOrder) {
    bytes cells = {0x99, 0x61, 0x0F, 6, 0x99, 0x61, 0x0F, 240};
    bytes m = moduleHeader({"song.xm", 0, 2, 0}) + le32(9) + bytes{0} + le16(64) +
              le16(static_cast<uint16_t>(cells.size())) + cells;
    xmModule read;
    ASSERT_EQ(readXm(m, read), "");
    ASSERT_EQ(read.patterns.at(0).cells.size(), 2u);
    EXPECT_EQ(read.patterns[0].cells[1].parameter, 240);
    // Seven packed bytes cut the second cell before its parameter.
    m[kPattern + 7] -= 1;
    EXPECT_NE(readXm(m, read), "");
}

}  // namespace
