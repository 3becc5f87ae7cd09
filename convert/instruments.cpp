// The module's instruments: each used sample copied from its .xi file into
// an XM instrument, then the credit instruments.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string_view>

#include "convert/layout.h"
#include "convert/littleendian.h"
#include "convert/modulefile.h"
#include "convert/project.h"
#include "convert/samplebank.h"
#include "platform/dos.h"
#include "platform/profile.h"

namespace {

// The .xi file, as far as the copy reads it. From the keymap on, the fixed
// blocks up to the sample headers; the dropped bytes are the part of the
// reserved bytes that an XM instrument header has no room for.
constexpr field kXiName{0x15, 22};
constexpr field kXiKeymap{0x42, 96};
constexpr field kXiEnvelopes{0xA2, 96};  // volume and panning envelope points
constexpr field kXiSettings{0x102, 18};  // envelope counts and types, vibrato, fadeout, 2 reserved
constexpr field kXiDropped{0x114, 2};
constexpr field kXiRest{0x116, 20};      // reserved, then the sample count
constexpr field kXiSampleCount{0x128, 2};
constexpr long kXiSampleHeaders = 0x12A;
static_assert(follows(kXiKeymap, kXiEnvelopes) && follows(kXiEnvelopes, kXiSettings) &&
              follows(kXiSettings, kXiDropped) && follows(kXiDropped, kXiRest) &&
              kXiRest.end() == kXiSampleHeaders && kXiSampleCount.end() == kXiSampleHeaders);

// In a sample header: its size, and the 32-bit byte count of its data.
constexpr long kSampleHeaderSize = 40;
constexpr field kSampleLength{0, 4};

// The XM instrument header as it goes to the module: its start, assembled
// here, then the blocks copied from the .xi file.
constexpr field kHeaderSizeField{0, 4};
constexpr field kInstrumentName{4, 22};
constexpr field kInstrumentType{26, 1};
constexpr field kSampleCount{27, 2};
constexpr field kSampleHeaderSizeField{29, 4};
constexpr field kKeymap{33, 96};
constexpr field kEnvelopes{129, 96};
constexpr field kSettings{225, 18};
constexpr field kRest{243, 20};
constexpr uint32_t kInstrumentHeaderSize = 263;
constexpr size_t kInstrumentStartSize = kKeymap.offset;
static_assert(follows(kHeaderSizeField, kInstrumentName) && follows(kInstrumentName, kInstrumentType) &&
              follows(kInstrumentType, kSampleCount) && follows(kSampleCount, kSampleHeaderSizeField) &&
              follows(kSampleHeaderSizeField, kKeymap) && follows(kKeymap, kEnvelopes) &&
              follows(kEnvelopes, kSettings) && follows(kSettings, kRest) &&
              kRest.end() == kInstrumentHeaderSize);
static_assert(kInstrumentName.width == kXiName.width && kKeymap.width == kXiKeymap.width &&
                  kEnvelopes.width == kXiEnvelopes.width && kSettings.width == kXiSettings.width &&
                  kRest.width == kXiRest.width,
              "each block of the .xi file fills its place in the instrument header");

// The fixed blocks in file order, and whether each reaches the module.
struct xiBlock {
    field from;
    bool written;
};
constexpr xiBlock kXiBlocks[] = {
    {kXiKeymap, true},
    {kXiEnvelopes, true},
    {kXiSettings, true},
    {kXiDropped, false},
};
constexpr size_t kBlockSize = 96;

// A credit instrument is its start alone, with these bytes where a sampled
// instrument has its sample header size.
constexpr uint8_t kCreditTail[] = {0x1E, 0, 0, 0x36};
static_assert(sizeof kCreditTail == kSampleHeaderSizeField.width);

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
static_assert(std::size(kCreditLines) == kCreditInstruments);
constexpr bool creditsFit() {
    for (std::string_view line : kCreditLines) {
        if (line.size() > kInstrumentName.width) {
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

// What of a .xi file becomes the XM instrument: the sample headers that
// follow the fixed part and the data of the samples they describe.
struct xiLayout {
    long samples;     // the number written and copied
    long headersEnd;  // behind the last copied sample header
    long dataStart;   // behind the file's last sample header
    long dataLength;  // the copied samples' data
};

// 1 + the largest keymap entry, kept in 8 bits as the header holds it;
// convert32 reads the entries signed, so that 0x80 to 0xFF never raise it.
long keymapSampleCount(const uint8_t* keymap) {
    int largest = 0;
    for (size_t note = 0; note < kXiKeymap.width; ++note) {
        int entry = profile::kKeymapSigned ? static_cast<int8_t>(keymap[note]) : keymap[note];
        largest = std::max(largest, entry);
    }
    return static_cast<uint8_t>(largest + 1);
}

// Reads the layout; false when the file is too short for its fixed part or
// for the headers and data it announces. The keymap's count is written, but
// no more samples than the file holds, so that the count always matches the
// sample headers and data that follow it.
bool readLayout(FILE* f, xiLayout& layout) {
    long size = fileSize(f);
    uint8_t keymap[kXiKeymap.width];
    uint8_t word[4];
    if (size < kXiSampleHeaders || !readAt(f, kXiKeymap.offset, keymap, kXiKeymap.width) ||
        !readAt(f, kXiSampleCount.offset, word, kXiSampleCount.width)) {
        return false;
    }
    long inFile = static_cast<long>(getLe(word, static_cast<int>(kXiSampleCount.width)));
    layout.samples = std::min(keymapSampleCount(keymap), inFile);
    layout.headersEnd = kXiSampleHeaders + layout.samples * kSampleHeaderSize;
    layout.dataStart = kXiSampleHeaders + inFile * kSampleHeaderSize;
    layout.dataLength = 0;
    for (long s = 0; s < layout.samples && layout.dataStart + layout.dataLength <= size; ++s) {
        long header = kXiSampleHeaders + s * kSampleHeaderSize;
        if (!readAt(f, header + kSampleLength.offset, word, kSampleLength.width)) {
            return false;
        }
        layout.dataLength += static_cast<long>(getLe(word, static_cast<int>(kSampleLength.width)));
    }
    return layout.dataStart + layout.dataLength <= size;
}

[[noreturn]] void defaultUnusable(const char* what) {
    std::cout << '\n' << what << " default sample file " << profile::kDefaultInstrumentPath << "!\n";
    std::exit(1);
}

// The default instrument, which must be there and whole.
FILE* openDefault(xiLayout& layout) {
    FILE* f = dosOpen(profile::kDefaultInstrumentPath, "rb");
    if (!f) {
        defaultUnusable("Cannot find");
    }
    if (!readLayout(f, layout)) {
        std::fclose(f);
        defaultUnusable("Damaged");
    }
    return f;
}

// The sample's own .xi file, or the default in its place; finishes the
// progress line either way.
FILE* openInstrument(int sample, xiLayout& layout) {
    char path[kSamplePathSize];
    samplePath(path, sample);
    FILE* f = dosOpen(path, "rb");
    if (!f) {
        std::cout << " Not found, using default.";
        f = openDefault(layout);
    } else if (!readLayout(f, layout)) {
        std::fclose(f);
        std::cout << " Damaged, using default.";
        f = openDefault(layout);
    }
    std::cout << std::endl;
    return f;
}

// The instrument start and the fixed blocks, from the .xi file's own name,
// keymap, envelopes and settings.
void copyFixedPart(FILE* xi, FILE* out, const xiLayout& layout) {
    uint8_t start[kInstrumentStartSize] = {};
    uint8_t block[kBlockSize];
    readAt(xi, kXiName.offset, start + kInstrumentName.offset, kInstrumentName.width);
    putField(start, kHeaderSizeField, kInstrumentHeaderSize);
    putField(start, kSampleCount, static_cast<uint32_t>(layout.samples));
    putField(start, kSampleHeaderSizeField, kSampleHeaderSize);
    writeModule(out, start, sizeof start);

    std::fseek(xi, kXiKeymap.offset, SEEK_SET);
    for (const xiBlock& b : kXiBlocks) {
        std::fread(block, 1, b.from.width, xi);
        if (b.written) {
            writeModule(out, block, b.from.width);
        }
    }
}

// length bytes of the file from offset on, through the copy buffer.
void copyRange(FILE* xi, FILE* out, long offset, long length, uint8_t* buffer) {
    std::fseek(xi, offset, SEEK_SET);
    while (length > 0) {
        size_t want = length < long{kCopySize} ? static_cast<size_t>(length) : kCopySize;
        size_t got = std::fread(buffer, 1, want, xi);
        writeModule(out, buffer, got);
        if (got < want) {
            return;
        }
        length -= static_cast<long>(got);
    }
}

// The rest of the instrument header, the copied sample headers, then their
// data; the headers and data of samples no keymap entry reaches stay behind.
void copySamples(FILE* xi, FILE* out, const xiLayout& layout, uint8_t* buffer) {
    copyRange(xi, out, kXiRest.offset, layout.headersEnd - kXiRest.offset, buffer);
    copyRange(xi, out, layout.dataStart, layout.dataLength, buffer);
}

void writeCredits(FILE* out) {
    uint8_t credit[kInstrumentStartSize] = {};
    putField(credit, kHeaderSizeField, kInstrumentStartSize);
    std::memcpy(credit + kSampleHeaderSizeField.offset, kCreditTail, sizeof kCreditTail);
    char* name = reinterpret_cast<char*>(credit + kInstrumentName.offset);
    for (std::string_view line : kCreditLines) {
        std::memset(name, ' ', kInstrumentName.width);
        line.copy(name, line.size());
        writeModule(out, credit, sizeof credit);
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
        xiLayout layout{};
        FILE* xi = openInstrument(sample, layout);
        copyFixedPart(xi, out, layout);
        copySamples(xi, out, layout, buffer);
        std::fclose(xi);
    }
    writeCredits(out);
    std::cout << std::endl;
    std::free(buffer);
}
