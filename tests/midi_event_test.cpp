// Decoding single events and variable-length quantities.
#include <gtest/gtest.h>

#include <memory>

#include "midi/midi.h"
#include "tools/midibytes.h"

namespace {

// Outside the range of uint8_t, so it cannot be mistaken for an expected field value.
constexpr int kAny = -1;  // a field that this kind of event leaves without meaning

struct eventCase {
    const char* name;
    bytes in;
    // Running status carried in from the event before; 0 means there is none.
    uint8_t statusBefore;
    int32_t delta;
    bool ignored;
    // For channel events in use, the status without its channel, and 0x80 for a note-on of
    // velocity 0. Meta events give their type, and other skipped events the whole status byte,
    // such as 0xE1.
    int command;
    // A tempo event has no channel and keeps the middle byte of its value here: 07 A1 20, or
    // 500000 microseconds per quarter note, is split into param1 0x07, channel 0xA1 and param2
    // 0x20.
    int channel;
    int param1;
    int param2;
    // Meta events, 0xF0 and 0xF7 leave the running status alone, so a note after them may still
    // omit its status byte. Channel events replace it, even skipped ones, and so does 0xF8 in this
    // table.
    uint8_t statusAfter;
    // Bytes consumed, delta time included; skipped events must count in full or the next event
    // would be decoded from the wrong place.
    int32_t counted;
};

void PrintTo(const eventCase& c, std::ostream* os) {
    *os << c.name;
}

// Events that lie wholly inside their bytes; the decoder gives the same with
// or without the body's length as its limit.
const eventCase kWholeEvents[] = {
    {"noteOn", {0x00, 0x90, 0x3C, 0x64}, 0, 0, false, 0x90, 0, 60, 100, 0x90, 4},
    {"noteOnZeroUnderRunning", {0x10, 0x3C, 0x00}, 0x90, 16, false, 0x80, 0, 60, 0, 0x90, 3},
    {"noteOnZeroWithStatus", {0x00, 0x93, 0x3C, 0x00}, 0, 0, false, 0x80, 3, 60, 0, 0x93, 4},
    {"noteOnUnderRunning", {0x05, 0x3E, 0x50}, 0x92, 5, false, 0x90, 2, 0x3E, 0x50, 0x92, 3},
    {"noteOff", {0x00, 0x85, 0x3C, 0x40}, 0, 0, false, 0x80, 5, 0x3C, 0x40, 0x85, 4},
    {"program", {0x00, 0xC5, 0x0A}, 0, 0, false, 0xC0, 5, 10, kAny, 0xC5, 3},
    {"programUnderRunning", {0x00, 0x0B}, 0xC4, 0, false, 0xC0, 4, 11, kAny, 0xC4, 2},
    {"tempo", {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, 0x93, 0, false, 0x51, 0xA1, 0x07, 0x20,
     0x93, 7},
    {"endOfTrack", {0x00, 0xFF, 0x2F, 0x00}, 0x90, 0, true, 0x2F, kAny, kAny, kAny, 0x90, 4},
    {"metaLongLength", bytes{0x00, 0xFF, 0x01, 0x81, 0x00} + bytes(128, 0x41), 0x90, 0, true, 0x01,
     kAny, kAny, kAny, 0x90, 133},
    {"tempoLengthFour", {0x00, 0xFF, 0x51, 0x04, 0x01, 0x02, 0x03, 0x04}, 0x90, 0, true, 0x51, kAny,
     kAny, kAny, 0x90, 8},
    {"tempoLengthZero", {0x00, 0xFF, 0x51, 0x00}, 0x90, 0, true, 0x51, kAny, kAny, kAny, 0x90, 4},
    {"sysEx", {0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, 0x91, 0, true, 0xF0, kAny, kAny, kAny,
     0x91, 8},
    {"sysExEscape", {0x00, 0xF7, 0x02, 0x01, 0x02}, 0x91, 0, true, 0xF7, kAny, kAny, kAny, 0x91, 5},
    {"controller", {0x00, 0xB0, 0x07, 0x64}, 0, 0, true, 0xB0, kAny, kAny, kAny, 0xB0, 4},
    {"controllerUnderRunning", {0x00, 0x0A, 0x40}, 0xB0, 0, true, 0xB0, kAny, kAny, kAny, 0xB0, 3},
    {"pitchBend", {0x00, 0xE1, 0x00, 0x40}, 0x90, 0, true, 0xE1, kAny, kAny, kAny, 0xE1, 4},
    {"keyPressure", {0x00, 0xA2, 0x3C, 0x10}, 0x90, 0, true, 0xA2, kAny, kAny, kAny, 0xA2, 4},
    {"channelPressure", {0x00, 0xD3, 0x40}, 0x90, 0, true, 0xD3, kAny, kAny, kAny, 0xD3, 3},
    {"dataWithoutStatus", {0x00, 0x3C, 0x40}, 0, 0, true, 0x00, kAny, kAny, kAny, 0x00, 3},
    {"systemRealTime", {0x00, 0xF8, 0x01, 0x02}, 0x90, 0, true, 0xF8, kAny, kAny, kAny, 0xF8, 4},
    {"longDelta", {0x87, 0x68, 0x90, 0x3C, 0x64}, 0, 1000, false, 0x90, 0, 60, 100, 0x90, 5},
    {"noMarkDelta", {0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x3C, 0x64}, 0, -1, false, 0x90, 0, 60, 100,
     0x90, 8},
};

void expectField(int expected, uint8_t actual, const char* field) {
    if (expected != kAny) {
        EXPECT_EQ(expected, actual) << field;
    }
}

// Decodes from a block of exactly in.size() bytes, so that any read past
// the limit lands outside the allocation.
void expectDecodes(const eventCase& c, uint32_t limit) {
    std::unique_ptr<uint8_t[]> body(new uint8_t[c.in.size()]);
    std::copy(c.in.begin(), c.in.end(), body.get());
    // The decoder moves this pointer and the count forward itself; `body` keeps the start, so the
    // distance can be measured afterwards.
    uint8_t* d = body.get();
    int32_t count = 0;
    midiEvent e(d, count, c.statusBefore, limit);
    EXPECT_EQ(c.delta, e.delta);
    EXPECT_EQ(c.ignored, e.ignored);
    expectField(c.command, e.command, "command");
    expectField(c.channel, e.channel, "channel");
    expectField(c.param1, e.param1, "param1");
    expectField(c.param2, e.param2, "param2");
    EXPECT_EQ(c.statusAfter, e.runningStatus);
    EXPECT_EQ(c.counted, count);
    // Pointer and count are advanced separately and have to agree, since the limit is held against
    // the count while the bytes come from the pointer.
    EXPECT_EQ(c.counted, d - body.get());
}

class wholeEvent : public testing::TestWithParam<eventCase> {};

TEST_P(wholeEvent, decodesWithAndWithoutLimit) {
    const eventCase& c = GetParam();
    {
        SCOPED_TRACE("limit at the body's end");
        // The tightest limit that still holds the event: a check that is off by one would take its
        // last byte for missing.
        expectDecodes(c, static_cast<uint32_t>(c.in.size()));
    }
    {
        SCOPED_TRACE("no limit");
        // Here the event's own lengths alone decide where it ends.
        expectDecodes(c, UINT32_MAX);
    }
}

INSTANTIATE_TEST_SUITE_P(midiEvent, wholeEvent, testing::ValuesIn(kWholeEvents),
                         [](const auto& info) { return std::string(info.param.name); });

// Events cut by the end of the body: consumed to it, never past, unused.
struct cutCase {
    const char* name;
    bytes in;
    uint8_t statusBefore;
};

void PrintTo(const cutCase& c, std::ostream* os) {
    *os << c.name;
}

// No fields are expected, as the outcome is the same for all rows. The two long sysEx lengths
// guard the arithmetic: in sysExLengthAtMost 7 bytes are consumed before the data, and 7 +
// 0xFFFFFFFF wraps to 6 in 32 bits, which would seem to fit a body of 8. In sysExLengthHalfRange
// the length is 8 << 28 = 0x80000000, negative if taken as signed.
const cutCase kCutEvents[] = {
    {"deltaOnly", {0x00}, 0},
    {"deltaCut", {0x81}, 0},
    {"noteOnWithoutVelocity", {0x00, 0x90, 0x3C}, 0},
    {"noteOnWithoutData", {0x00, 0x90}, 0},
    {"runningNoteWithoutVelocity", {0x00, 0x3C}, 0x90},
    {"programWithoutData", {0x00, 0xC0}, 0},
    {"pressureWithoutData", {0x00, 0xD0}, 0},
    {"controllerWithoutValue", {0x00, 0xB0, 0x07}, 0},
    {"metaWithoutType", {0x00, 0xFF}, 0},
    {"metaWithoutLength", {0x00, 0xFF, 0x01}, 0},
    {"metaLengthCut", {0x00, 0xFF, 0x01, 0x81}, 0},
    {"metaLongerThanBody", {0x00, 0xFF, 0x01, 0x05, 0x41, 0x42}, 0},
    {"tempoCut", {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1}, 0x90},
    {"sysExWithoutLength", {0x00, 0xF0}, 0},
    {"sysExLengthAtMost", {0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x01}, 0},
    {"sysExLengthHalfRange", {0x00, 0xF0, 0x88, 0x80, 0x80, 0x80, 0x00, 0x01}, 0},
};

class cutEvent : public testing::TestWithParam<cutCase> {};

TEST_P(cutEvent, endsAtTheBodyEndIgnored) {
    const cutCase& c = GetParam();
    const uint32_t size = static_cast<uint32_t>(c.in.size());
    // Exactly as large as the body, so a read beyond the cut leaves the allocation.
    std::unique_ptr<uint8_t[]> body(new uint8_t[size]);
    std::copy(c.in.begin(), c.in.end(), body.get());
    uint8_t* d = body.get();
    int32_t count = 0;
    midiEvent e(d, count, c.statusBefore, size);
    EXPECT_TRUE(e.ignored);
    // A cut event uses up the rest of the body, even where a single byte is missing, so nothing
    // behind it is decoded as a new event.
    EXPECT_EQ(static_cast<int32_t>(size), count);
    EXPECT_EQ(body.get() + size, d);
}

INSTANTIATE_TEST_SUITE_P(midiEvent, cutEvent, testing::ValuesIn(kCutEvents),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(midiEvent, cutEventStopsAtLimitInsideLargerBlock) {
    // A note-on whose velocity lies behind the limit: the byte is there but
    // belongs to no body.
    uint8_t block[] = {0x00, 0x90, 0x3C, 0x64};
    uint8_t* d = block;
    int32_t count = 0;
    // The limit counts from the start of this event: delta, status and key fill it.
    midiEvent e(d, count, 0, 3);
    EXPECT_TRUE(e.ignored);
    EXPECT_EQ(3, count);
    EXPECT_EQ(block + 3, d);
}

// A delta of 0xFFFFFFFF decodes to the same -1, as noMarkDelta shows, so the two cannot be told
// apart by the delta alone.
TEST(midiEvent, defaultIsTheNoEventMark) {
    EXPECT_EQ(-1, midiEvent().delta);
}

struct varLenCase {
    const char* name;
    bytes in;
    uint32_t value;
};

void PrintTo(const varLenCase& c, std::ostream* os) {
    *os << c.name;
}

// Seven bits per byte, highest first, with the top bit set on all but the last: 87 68 is 7 * 128 +
// 104 = 1000. Five bytes can fill 32 bits, as 0x0F << 28 joins 28 set bits. With six, the first
// byte's bit would land at position 35 and is lost, which leaves 1.
const varLenCase kVarLens[] = {
    {"zero", {0x00}, 0},
    {"oneByteMost", {0x7F}, 127},
    {"twoBytesLeast", {0x81, 0x00}, 128},
    {"twoHundred", {0x81, 0x48}, 200},
    {"thousand", {0x87, 0x68}, 1000},
    {"fourBytesMost", {0xFF, 0xFF, 0xFF, 0x7F}, 0x0FFFFFFF},
    {"fiveBytes", {0x81, 0x80, 0x80, 0x80, 0x00}, 0x10000000},
    {"fiveBytesAllSet", {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}, 0xFFFFFFFF},
    {"sixBytesLoseHighBits", {0x81, 0x80, 0x80, 0x80, 0x80, 0x01}, 0x00000001},
};

class varLen : public testing::TestWithParam<varLenCase> {};

TEST_P(varLen, readsValueAndCountsEveryByte) {
    bytes in = GetParam().in + bytes{0x55};  // a byte behind the quantity stays unread
    uint8_t* d = in.data();
    int32_t count = 0;
    // Called without a limit, so the first byte with a clear top bit is what ends the quantity.
    EXPECT_EQ(GetParam().value, readVarLen(d, count));
    EXPECT_EQ(static_cast<int32_t>(GetParam().in.size()), count);
    EXPECT_EQ(in.data() + count, d);
}

INSTANTIATE_TEST_SUITE_P(midiEvent, varLen, testing::ValuesIn(kVarLens),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(midiEvent, varLenStopsAtLimit) {
    uint8_t in[] = {0x81, 0x80, 0x80, 0x00};
    uint8_t* d = in;
    int32_t count = 0;
    // Both bytes inside the limit announce another one, so the limit alone ends the loop. The
    // value is left unchecked; what matters is that count and pointer stop at 2.
    readVarLen(d, count, 2);
    EXPECT_EQ(2, count);
    EXPECT_EQ(in + 2, d);
}

}  // namespace
