/*
 * Builds the module in one forward pass and then fills in the counts that are known only at the
 * end. writeXmHeader comes first and begins pattern 0; each writeRow call then appends one row of
 * cells to patternBuf. A full pattern reaches the file only when startPattern begins the next one,
 * so writeTailRows must run before patchHeader or the last rows are lost. The position, row and
 * pattern counters are globals shared with the cell and tempo code.
 */
#include "convert/xmwriter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <string>

#include "convert/cells.h"
#include "convert/layout.h"
#include "convert/littleendian.h"
#include "convert/modulefile.h"
#include "convert/project.h"
#include "convert/samplebank.h"
#include "convert/state.h"
#include "convert/tempo.h"

namespace {

// Module header: every field at its offset, each following the one before.
constexpr field kIdText{0, 17};
constexpr field kModuleName{17, 20};
constexpr field kSeparator{37, 1};
constexpr field kTrackerName{38, 20};
constexpr field kFormatVersion{58, 2};
constexpr field kHeaderSize{60, 4};
constexpr field kSongLength{64, 2};
constexpr field kRestartPosition{66, 2};
constexpr field kChannelCount{68, 2};
constexpr field kPatternCount{70, 2};
constexpr field kInstrumentCount{72, 2};
constexpr field kFlags{74, 2};
constexpr field kDefaultTempo{76, 2};
constexpr field kDefaultBpm{78, 2};
constexpr field kOrderTable{80, 256};
constexpr size_t kModuleHeaderSize = 336;

// Changing one width or offset without moving the fields after it stops the build here.
static_assert(follows(kIdText, kModuleName) && follows(kModuleName, kSeparator) &&
              follows(kSeparator, kTrackerName) && follows(kTrackerName, kFormatVersion) &&
              follows(kFormatVersion, kHeaderSize) && follows(kHeaderSize, kSongLength) &&
              follows(kSongLength, kRestartPosition) && follows(kRestartPosition, kChannelCount) &&
              follows(kChannelCount, kPatternCount) && follows(kPatternCount, kInstrumentCount) &&
              follows(kInstrumentCount, kFlags) && follows(kFlags, kDefaultTempo) &&
              follows(kDefaultTempo, kDefaultBpm) && follows(kDefaultBpm, kOrderTable) &&
              kOrderTable.offset + kOrderTable.width == kModuleHeaderSize);
static_assert(kOrderTable.width == kMaxPatterns);

constexpr const char* kIdTextValue = "Extended Module: ";
constexpr uint8_t kSeparatorValue = 0x1A;
constexpr uint16_t kFormatVersionValue = 0x0104;
// Counted from the header-size field to the end of the order table.
constexpr uint32_t kHeaderSizeValue = kModuleHeaderSize - kHeaderSize.offset;
constexpr uint16_t kLinearFrequencies = 1;
constexpr uint16_t kDefaultTempoValue = 3;
constexpr uint16_t kDefaultBpmValue = 120;

// Pattern header, in front of the packed rows.
constexpr field kPatternHeaderLength{0, 4};
constexpr field kPackingType{4, 1};
constexpr field kRowCount{5, 2};
constexpr field kPackedSize{7, 2};
static_assert(follows(kPatternHeaderLength, kPackingType) && follows(kPackingType, kRowCount) &&
              follows(kRowCount, kPackedSize) && kPackedSize.end() == kPatternHeaderSize);

constexpr uint8_t kExtendedEffect = 0x0E;
constexpr uint8_t kNoteDelay = 0xD0;
// EDx carries the delay in four bits.
constexpr uint8_t kLatestDelay = 15;

// Longer text is cut at the field's width and gets no NUL; shorter text leaves the rest as it was,
// which is zero in the fresh header.
void putText(uint8_t* header, field f, const std::string& text) {
    std::memcpy(header + f.offset, text.data(), std::min(text.size(), f.width));
}

// Moves the file position, so the caller has to seek again before writing anything that belongs
// elsewhere.
void putWordAt(FILE* module, field f, uint16_t value) {
    uint8_t word[2];
    putLe(word, value, 2);
    seekModule(module, f.offset, SEEK_SET);
    writeModule(module, word, sizeof word);
}

[[noreturn]] void refusePatternLimit() {
    std::cout << "The song needs more than " << kMaxPatterns
              << " patterns, the most an XM module can hold.\n"
              << "Try using fewer rows per quarter note.\n";
    std::exit(1);
}

void allocatePatternBuffer() {
    patternBuf = new (std::nothrow) uint8_t[kPatternBufSize];
    if (patternBuf == nullptr) {
        std::cout << "Insufficient memory.\n";
        std::exit(1);
    }
}

void storePattern(FILE* out) {
    putField(patternBuf, kPatternHeaderLength, kPatternHeaderSize);
    putField(patternBuf, kPackingType, 0);
    putField(patternBuf, kRowCount, kPatternRows);
    // patternPos counts the header too, which the packed size leaves out. The fullest pattern has
    // 64 * 32 * 6 = 12288 bytes of cells, well within 16 bits.
    putField(patternBuf, kPackedSize, static_cast<uint16_t>(patternPos - kPatternHeaderSize));
    writeModule(out, patternBuf, patternPos);
}

// A pending note that starts late in its row carries its note delay.
void putRowCell(int c) {
    // A cell already written, a free channel or a note on the row's first tick needs no delay
    // effect.
    bool delayed = chVelocity[c] != kCellWritten && chNote[c] != kNoNote && chDelay[c] != 0;
    // Speeds go up to 31, so a delay can exceed four bits. Uncapped, 20 would give 0xE4, a
    // different extended effect, instead of 0xDF.
    auto delay = static_cast<uint8_t>(kNoteDelay + std::min(chDelay[c], kLatestDelay));
    putCell(c, delayed ? cellEffect{true, kExtendedEffect, delay} : kNoEffect);
}

}  // namespace

void writeXmHeader(FILE* out, const char* fileName) {
    uint8_t header[kModuleHeaderSize] = {};
    putText(header, kIdText, kIdTextValue);
    putText(header, kModuleName, fileName);
    header[kSeparator.offset] = kSeparatorValue;
    putText(header, kTrackerName, std::string("Sonafex ") + kVersion);
    putField(header, kFormatVersion, kFormatVersionValue);
    putField(header, kHeaderSize, kHeaderSizeValue);
    // Has to be final by now, since patchHeader does not write this field again.
    putField(header, kChannelCount, static_cast<uint16_t>(channelCount));
    putField(header, kFlags, kLinearFrequencies);
    putField(header, kDefaultTempo, kDefaultTempoValue);
    putField(header, kDefaultBpm, kDefaultBpmValue);
    writeModule(out, header, sizeof header);
    startPattern(out);
}

void startPattern(FILE* out) {
    // A null buffer marks the start of the run, when there is no earlier pattern to store.
    if (patternBuf == nullptr) {
        allocatePatternBuffer();
        // writeRow increments before it writes, so -1 makes the first row 0. In the other branch
        // writeRow has already counted the new row, which is therefore 0 itself.
        patternRow = -1;
    } else {
        // Checked before the increment, so patternCount never passes 256 and pattern indexes stay
        // within 0..255.
        if (patternCount == kMaxPatterns) {
            refusePatternLimit();
        }
        storePattern(out);
        patternRow = 0;
    }
    ++patternCount;
    std::cout << "Writing pattern #" << patternCount - 1 << "...\r";
    patternPos = kPatternHeaderSize;
}

void writeRow(FILE* out) {
    ++patternRow;
    // The switch must come before any cell is put, because startPattern stores the buffer and
    // resets patternPos.
    if (patternRow == kPatternRows) {
        startPattern(out);
    }
    int first = 0;
    if (tempoChanged != 0) {
        writeTempoCells();
        // The tempo cells have taken channels 0 and 1; writing those again would give the row too
        // many cells. Such a row needs a channelCount of at least 2.
        first = 2;
    }
    for (int c = first; c < channelCount; ++c) {
        putRowCell(c);
    }
}

void writeTailRows(FILE* out) {
    // Runs at least once: if the last row written was row 0, a test up front would stop with that
    // row still unstored. After 100 rows it writes 29 more, 28 to fill the second pattern and one
    // to begin the third, which stores the second.
    do {
        writeRow(out);
    } while (patternRow != 0);
}

FILE* patchHeader(FILE* out, const char* fileName) {
    // Closing first gets all buffered output into the file before it is opened again; out must not
    // be used after this.
    closeModule(out);
    FILE* module = reopenModule();
    if (module == nullptr) {
        std::cout << "Can't reopen file " << fileName << " to complete the module header.\n";
        std::exit(1);
    }
    putWordAt(module, kSongLength, static_cast<uint16_t>(patternCount));
    // The pattern begun last is still only in the buffer, so the count leaves it out: with three
    // begun, two are in the file.
    putWordAt(module, kPatternCount, static_cast<uint16_t>(patternCount - 1));
    putWordAt(module, kInstrumentCount, static_cast<uint16_t>(bank.instrumentCount() + kCreditInstruments));
    uint8_t order[kOrderTable.width];
    for (int i = 0; i < patternCount; ++i) {
        order[i] = static_cast<uint8_t>(i);
    }
    seekModule(module, kOrderTable.offset, SEEK_SET);
    // Entries past patternCount keep the zeros that writeXmHeader wrote.
    writeModule(module, order, static_cast<size_t>(patternCount));
    seekModule(module, 0, SEEK_END);
    // The trailing blanks cover what the progress line left on the terminal.
    std::cout << patternCount << " patterns written.                   \n";
    return module;
}

void releasePatternBuffer() {
    delete[] patternBuf;
    // startPattern takes a null pointer as the sign to allocate, so the pointer must not be left
    // dangling.
    patternBuf = nullptr;
}
