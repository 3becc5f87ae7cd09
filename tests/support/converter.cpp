/*
 * Lets unit tests drive the converter in process and compare its output with bytes built here. The
 * converter works on global tables and counters, so resetConverter has to run between tests;
 * convertInProcess sets only the row and octave settings and relies on the rest being fresh. The
 * byte builders do not touch that state and combine small little-endian and padded fields into
 * whole headers and patterns.
 */
#include "support/converter.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "convert/conversion.h"
#include "convert/modulefile.h"
#include "convert/samplebank.h"
#include "convert/state.h"
#include "convert/xmwriter.h"
#include "midi/midi.h"
#include "platform/replace.h"
#include "support/bank.h"
#include "support/midimerge.h"

void resetConverter() {
    clearNotes();
    std::memset(chVelocity, 0, sizeof chVelocity);
    std::memset(chDelay, 0, sizeof chDelay);
    std::memset(programOf, 0, sizeof programOf);
    releasePatternBuffer();
    patternPos = 0;
    patternCount = 0;
    patternRow = 0;
    rowsPerQuarter = 0;
    transpose = 0;
    tempoUs = 0;
    tempoChanged = 0;
    speed = 0;
    channelCount = 0;
    rowTime = 0;
    std::memset(bank.slotOfSample, kNoSlot, sizeof bank.slotOfSample);
    bank.usedCount = 0;
    dosDiscardReplacement();
}

bytes pendingPattern() {
    // A pattern must have been begun: right after a reset patternPos is 0, which lies before the
    // end of the header and gives no valid range.
    return bytes(patternBuf + kPatternHeaderSize, patternBuf + patternPos);
}

void stdoutToStderr() {
    // Text still buffered has to leave first, or it would come out on standard error after the
    // switch.
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

std::string exactly(const std::string& text) {
    std::string pattern = "^";
    for (char c : text) {
        if (std::strchr(".[]{}()*+?^$|\\", c) != nullptr) {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern + "$";
}

namespace {

// What a conversion printed up to the pattern count: the instruments'
// lines follow it.
std::string throughPatternCount(const std::string& said) {
    // Without the marker the inner find gives npos, the outer search then finds nothing either,
    // and the whole text is returned.
    size_t end = said.find('\n', said.find(" patterns written."));
    return end == std::string::npos ? said : said.substr(0, end + 1);
}

}  // namespace

std::string finishCapturingPatch(FILE* out, const char* fileName) {
    testing::internal::CaptureStdout();
    finishModule(out, fileName);
    return throughPatternCount(testing::internal::GetCapturedStdout());
}

conversion convertInProcess(const bytes& midi, int rows, int octaves) {
    tempDir dir;
    putMinimalData(dir);
    // Declared after dir, so it is destroyed first and the process leaves the directory before dir
    // goes away.
    insideDir there(dir);
    midiFile file;
    readBytes(file, midi);
    rowsPerQuarter = static_cast<profile::Int>(rows);
    transpose = static_cast<profile::Int>(octaves);
    FILE* out = createModule("song.xm");
    // Capturing starts after createModule, so result.out holds nothing that call may print.
    testing::internal::CaptureStdout();
    convertMidi(file, out, "song.xm");
    conversion result;
    result.out = throughPatternCount(testing::internal::GetCapturedStdout());
    result.module = readFile("song.xm");
    return result;
}

bytes le16(uint16_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
}

bytes le32(uint32_t value) {
    return le16(static_cast<uint16_t>(value)) + le16(static_cast<uint16_t>(value >> 16));
}

bytes padded(const std::string& text, size_t width) {
    bytes out(text.begin(), text.end());
    // Text longer than the width is cut, without a closing NUL.
    out.resize(width, 0);
    return out;
}

bytes moduleHeader(const headerFields& h) {
    bytes order(256, 0);
    // A song length past the table's 256 entries (a fault the player check
    // must catch) fills the whole table.
    for (int i = 0; i < h.songLength && i < 256; ++i) {
        order[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    }
    // The pattern count is one less than the song length because the last order names a pattern
    // that is not stored: three orders give two patterns. A song length of 0 would wrap to 65535.
    return padded("Extended Module: ", 17) + padded(h.name, 20) + bytes{0x1A} +
           padded("Sonafex 1.20", 20) + le16(0x0104) + le32(276) + le16(h.songLength) + le16(0) +
           le16(h.channels) + le16(static_cast<uint16_t>(h.songLength - 1)) + le16(h.instruments) +
           le16(1) + le16(3) + le16(120) + order;
}

bytes storedPattern(int channels, const std::map<int, bytes>& rows) {
    bytes cells;
    for (int r = 0; r < 64; ++r) {
        auto given = rows.find(r);
        // A given row is taken as it stands and must encode all channels itself; keys outside 0 to
        // 63 are ignored.
        cells = cells + (given != rows.end() ? given->second : bytes(static_cast<size_t>(channels), 0x80));
    }
    return le32(9) + bytes{0} + le16(64) + le16(static_cast<uint16_t>(cells.size())) + cells;
}
