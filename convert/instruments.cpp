// The module's instruments: each used sample copied from its .xi file into
// an XM instrument, then the credit instruments.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string_view>

#include "convert/project.h"
#include "convert/samplebank.h"
#include "platform/dos.h"
#include "platform/profile.h"

namespace {

// The .xi file, as far as the copy reads it.
constexpr long kXiName = 0x15;
constexpr long kXiKeymap = 0x42;
constexpr long kXiSampleCount = 0x128;  // 16-bit word
constexpr long kXiSampleHeaders = 0x12A;
constexpr long kSampleHeaderSize = 40;
constexpr long kSampleLengthField = 0;  // in a sample header: 32-bit byte count

// The fixed blocks from the keymap on, in file order. The last one is the
// part of the reserved bytes that an XM instrument header has no room for.
struct xiBlock {
    size_t size;
    bool written;
};
constexpr xiBlock kXiBlocks[] = {
    {96, true},  // keymap
    {96, true},  // volume and panning envelope points
    {18, true},  // envelope counts and types, vibrato, fadeout, 2 reserved bytes
    {2, false},  // reserved, dropped
};
constexpr size_t kBlockSize = 96;
constexpr long kXiRest = kXiKeymap + 96 + 96 + 18 + 2;
static_assert(kXiRest == 0x116, "the rest of the file follows the dropped bytes");

// The start of every XM instrument, as it goes to the module in one piece.
struct xmInstrumentStart {
    uint8_t headerSize[4];
    char name[22];
    uint8_t type;
    uint8_t sampleCount[2];
    uint8_t sampleHeaderSize[4];
};
static_assert(sizeof(xmInstrumentStart) == 33, "no padding in the instrument start");
static_assert(offsetof(xmInstrumentStart, name) == 4 && offsetof(xmInstrumentStart, type) == 26 &&
                  offsetof(xmInstrumentStart, sampleCount) == 27 &&
                  offsetof(xmInstrumentStart, sampleHeaderSize) == 29,
              "XM instrument field offsets");
constexpr size_t kNameSize = sizeof(xmInstrumentStart::name);
constexpr uint32_t kInstrumentHeaderSize = 263;
static_assert(sizeof(xmInstrumentStart) + 96 + 96 + 18 + (kXiSampleHeaders - kXiRest) ==
                  kInstrumentHeaderSize,
              "the copied blocks complete the 263-byte instrument header");

// A credit instrument is its start alone, with these bytes where a sampled
// instrument has its sample header size.
constexpr uint8_t kCreditHeaderSize = sizeof(xmInstrumentStart);
constexpr uint8_t kCreditTail[4] = {0x1E, 0, 0, 0x36};

constexpr size_t kCopySize = 10000;

constexpr std::string_view kCreditLines[] = {
    "----------------------",
    "Converted from MIDI by",
    "Sonafex TRAVEX Convert",
    "Version 1.1",
    "Programming:          ",
    "The Sonafex Team",
    "   (a.k.a. SFX)",
    "mailto:sonafex@",
    "   example.org",
    "http://www.example.org",
    "   /sonafex",
    "----------------------",
};
static_assert(std::size(kCreditLines) == 12);
constexpr bool creditsFit() {
    for (std::string_view line : kCreditLines) {
        if (line.size() > kNameSize) {
            return false;
        }
    }
    return true;
}
static_assert(creditsFit(), "a credit line fills one instrument name at most");
// Rows 8 and 9: "mailto:" and the address, split behind a margin of three.
constexpr std::string_view kEmail = kMaintainerEmail;
constexpr std::string_view kEmailFirst = kCreditLines[7].substr(7);
static_assert(kEmail.substr(0, kEmailFirst.size()) == kEmailFirst &&
                  kEmail.substr(kEmailFirst.size()) == kCreditLines[8].substr(3),
              "the credits carry the maintainer's address");

void putWord(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint32_t getWord(const uint8_t* at, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = (value << 8) | at[i];
    }
    return value;
}

// Reads bytes exactly; false when the file ends first.
bool readAt(FILE* f, long offset, void* to, size_t size) {
    return std::fseek(f, offset, SEEK_SET) == 0 && std::fread(to, 1, size, f) == size;
}

long fileSize(FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) {
        return -1;
    }
    return std::ftell(f);
}

// The length of the instrument the file holds: its fixed part, sample
// headers and sample data. 0 when they do not fit in the file.
long instrumentLength(FILE* f) {
    long size = fileSize(f);
    uint8_t word[4];
    if (size < kXiSampleHeaders || !readAt(f, kXiSampleCount, word, 2)) {
        return 0;
    }
    long samples = static_cast<long>(getWord(word, 2));
    long length = kXiSampleHeaders + samples * kSampleHeaderSize;
    for (long s = 0; s < samples && length <= size; ++s) {
        long header = kXiSampleHeaders + s * kSampleHeaderSize;
        if (!readAt(f, header + kSampleLengthField, word, 4)) {
            return 0;
        }
        length += static_cast<long>(getWord(word, 4));
    }
    return length <= size ? length : 0;
}

[[noreturn]] void defaultUnusable(const char* what) {
    std::cout << '\n' << what << " default sample file " << profile::kDefaultInstrumentPath << "!\n";
    std::exit(1);
}

// The default instrument, which must be there and whole.
FILE* openDefault(long& length) {
    FILE* f = dosOpen(profile::kDefaultInstrumentPath, "rb");
    if (!f) {
        defaultUnusable("Cannot find");
    }
    length = instrumentLength(f);
    if (length == 0) {
        std::fclose(f);
        defaultUnusable("Damaged");
    }
    return f;
}

// The sample's own .xi file, or the default in its place; finishes the
// progress line either way.
FILE* openInstrument(int sample, long& length) {
    char path[kSamplePathSize];
    samplePath(path, sample);
    FILE* f = dosOpen(path, "rb");
    if (!f) {
        std::cout << " Not found, using default.";
        f = openDefault(length);
    } else if ((length = instrumentLength(f)) == 0) {
        std::fclose(f);
        std::cout << " Damaged, using default.";
        f = openDefault(length);
    }
    std::cout << std::endl;
    return f;
}

// The instrument start and the fixed blocks, from the .xi file's own name,
// keymap, envelopes and settings. The sample count is the file's own, since
// its sample headers and data are what follow.
void copyFixedPart(FILE* xi, FILE* out) {
    xmInstrumentStart start{};
    uint8_t block[kBlockSize];
    readAt(xi, kXiName, start.name, kNameSize);
    readAt(xi, kXiSampleCount, block, 2);
    putWord(start.headerSize, kInstrumentHeaderSize, 4);
    putWord(start.sampleCount, getWord(block, 2), 2);
    putWord(start.sampleHeaderSize, kSampleHeaderSize, 4);
    std::fwrite(&start, sizeof start, 1, out);

    std::fseek(xi, kXiKeymap, SEEK_SET);
    for (const xiBlock& b : kXiBlocks) {
        std::fread(block, 1, b.size, xi);
        if (b.written) {
            std::fwrite(block, 1, b.size, out);
        }
    }
}

// From the end of the fixed blocks to the end of the instrument's sample
// data, through the copy buffer.
void copyRest(FILE* xi, FILE* out, long length, uint8_t* buffer) {
    long left = length - kXiRest;
    while (left > 0) {
        size_t want = left < long{kCopySize} ? static_cast<size_t>(left) : kCopySize;
        size_t got = std::fread(buffer, 1, want, xi);
        std::fwrite(buffer, 1, got, out);
        if (got < want) {
            return;
        }
        left -= static_cast<long>(got);
    }
}

void writeCredits(FILE* out) {
    xmInstrumentStart credit{};
    putWord(credit.headerSize, kCreditHeaderSize, 4);
    std::memcpy(credit.sampleHeaderSize, kCreditTail, sizeof kCreditTail);
    for (std::string_view line : kCreditLines) {
        std::memset(credit.name, ' ', kNameSize);
        std::memcpy(credit.name, line.data(), line.size());
        std::fwrite(&credit, sizeof credit, 1, out);
    }
}

}  // namespace

void sampleBank::saveInstruments(FILE* out) {
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(kCopySize));
    if (!buffer) {
        bankAbort("Not enough memory.\n");
    }
    for (int i = 0; i < instrumentCount(); ++i) {
        int sample = sampleOfInstrument(static_cast<uint8_t>(i));
        std::cout << "Saving instrument #" << i + 1 << " (" << sampleName[sample] << ")...";
        long length = 0;
        FILE* xi = openInstrument(sample, length);
        copyFixedPart(xi, out);
        copyRest(xi, out, length, buffer);
        std::fclose(xi);
    }
    writeCredits(out);
    std::cout << std::endl;
    std::free(buffer);
}
