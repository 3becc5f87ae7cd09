// Reading one chunk: its head, and its body in blocks.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "midi/midi.h"
#include "platform/profile.h"
#include "support/midimerge.h"
#include "support/outofmemory.h"
#include "tools/midibytes.h"

namespace {

// Hands out its bytes at most `piece` at a time and notes every request.
class scriptedSource final : public midiSource {
public:
    scriptedSource(bytes content, size_t piece) : content(std::move(content)), piece(piece) {}

    // Returns the smallest of the request, `piece` and what is left, so a reader meets short reads
    // in mid-file and a 0 once the content is used up.
    size_t readBlock(uint8_t* dst, size_t n) override {
        requests.push_back(n);
        size_t step = std::min({n, piece, content.size() - offset});
        std::memcpy(dst, content.data() + offset, step);
        offset += step;
        return step;
    }

    bytes content;
    size_t piece;
    size_t offset = 0;
    // Sizes as asked for, not as delivered; a request that gets 0 bytes is noted too.
    std::vector<size_t> requests;
};

// The values repeat after 251 bytes, which does not divide 64000, so a block stored at the wrong
// place or read twice shows up in the comparison.
bytes pattern(size_t size) {
    bytes out(size);
    for (size_t i = 0; i < size; ++i) {
        out[i] = static_cast<uint8_t>(i * 7 % 251);
    }
    return out;
}

bytes bodyOf(const midiChunk& c) {
    return bytes(c.data, c.data + c.length);
}

struct blockCase {
    const char* name;
    uint32_t size;
    size_t piece;
    std::vector<size_t> requests;  // the head's eight bytes first
};

void PrintTo(const blockCase& c, std::ostream* os) {
    *os << c.name;
}

// A request is the smaller of 64000 and what the body still lacks. In shortBlock 40000 bytes
// arrive first, so the next request is 64001 - 40000 = 24001, not the 24000 left of that block. In
// shortPieces the head itself comes as 3, 3 and 2 bytes, hence the requests 8, 5, 2.
const blockCase kBlocks[] = {
    {"smallBody", 256, SIZE_MAX, {8, 256}},
    {"oneBlock", 64000, SIZE_MAX, {8, 64000}},
    {"oneByteMore", 64001, SIZE_MAX, {8, 64000, 1}},
    {"twoBlocksAndTen", 2 * 64000 + 10, SIZE_MAX, {8, 64000, 64000, 10}},
    {"shortBlock", 64001, 40000, {8, 64000, 24001}},
    {"shortPieces", 10, 3, {8, 5, 2, 10, 7, 4, 1}},
};

class blockReads : public testing::TestWithParam<blockCase> {};

TEST_P(blockReads, askForAtMost64000AndGetTheWholeBody) {
    const blockCase& c = GetParam();
    bytes body = pattern(c.size);
    // The extra byte behind the body must stay unread; the offset check at the end would count it.
    scriptedSource source(chunk("MTrk", body) + bytes{0x4D}, c.piece);
    midiTrack track;
    // A build whose allocation limit lies below this size cannot hold the body, so the read has to
    // end out of memory and there is nothing left to compare.
    if (c.size > profile::kChunkAllocLimit) {
        expectOutOfMemory([&] { track.read(source); });
        return;
    }
    track.read(source);
    EXPECT_EQ(c.requests, source.requests);
    EXPECT_EQ(c.size, track.length);
    EXPECT_EQ(body, bodyOf(track));
    EXPECT_EQ(8u + c.size, source.offset);
}

INSTANTIATE_TEST_SUITE_P(midiChunk, blockReads, testing::ValuesIn(kBlocks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(midiChunk, nextChunkFollowsTheBody) {
    bytes second = chunk("MTrk", {0x00, 0xFF, 0x2F, 0x00});
    // The length is written out by hand as 00 00 01 00, which pins the byte order: 256 when read
    // high byte first.
    bytes file = bytes{'M', 'T', 'r', 'k', 0x00, 0x00, 0x01, 0x00} + pattern(256) + second;
    midiMemorySource source(file.data(), file.size());
    midiTrack first;
    midiTrack next;
    first.read(source);
    next.read(source);
    EXPECT_EQ(256u, first.length);
    EXPECT_EQ(pattern(256), bodyOf(first));
    EXPECT_STREQ("MTrk", next.id);
    EXPECT_EQ(4u, next.length);
    EXPECT_EQ((bytes{0x00, 0xFF, 0x2F, 0x00}), bodyOf(next));
}

// The program reads its chunks from a standard file, which is left on the
// byte behind the body.
TEST(midiChunk, readsFromAStandardFile) {
    bytes file = chunk("MThd", pattern(6)) + bytes{0xAB};
    FILE* f = standardFileOf(file);
    ASSERT_NE(f, nullptr);
    midiHeader header;
    header.read(f);
    EXPECT_STREQ("MThd", header.id);
    EXPECT_EQ(pattern(6), bodyOf(header));
    // Getting 0xAB here shows that the stream was not read ahead past the six body bytes.
    EXPECT_EQ(0xAB, std::fgetc(f));
    std::fclose(f);
}

// Of 1000 announced bytes 300 arrive; the request for the other 700 returns 0, which ends the
// reading and cuts the length to 300.
TEST(midiChunk, fileEndingInsideTheBodyGivesAShorterChunk) {
    bytes file = bytes{'M', 'T', 'r', 'k'} + be32(1000) + pattern(300);
    scriptedSource source(file, SIZE_MAX);
    midiTrack track;
    track.read(source);
    EXPECT_EQ((std::vector<size_t>{8, 1000, 700}), source.requests);
    EXPECT_EQ(300u, track.length);
    EXPECT_EQ(pattern(300), bodyOf(track));
}

TEST(midiChunk, lengthBeyondTheFileCostsNoMoreThanTheFile) {
    // Capped at the build's allocation limit, so that the length itself is not refused and the
    // short file is what ends the read.
    const uint32_t announced = std::min<uint32_t>(0xFFFFFFF0, profile::kChunkAllocLimit);
    bytes file = bytes{'M', 'T', 'r', 'k'} + be32(announced) + pattern(10);
    midiMemorySource source(file.data(), file.size());
    midiTrack track;
    track.read(source);
    EXPECT_EQ(10u, track.length);
    EXPECT_EQ(pattern(10), bodyOf(track));
    // A couple of blocks' worth, nowhere near the announced length.
    EXPECT_LE(malloc_usable_size(track.data), 256u * 1024);
}

}  // namespace
