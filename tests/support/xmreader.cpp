/*
 * Parses an XM module front to back by the sizes it declares, filling an xmModule and describing
 * the first thing that does not add up. readXm hands one walker to the readers of the module
 * header, the patterns and the instruments, in file order. Each reader checks that its part fits,
 * takes fields at absolute offsets and then moves the shared position on by the declared size.
 * Once the walker holds an error, its fits answers false and the loops in readXm stop, so the
 * first fault is the one reported.
 */
#include "support/xmreader.h"

#include <cstring>

namespace {

constexpr size_t kHeaderSizeAt = 60;
// The size counts from its own field: 60 + 276 = 336, where the 256 order bytes that start at 80
// end.
constexpr uint32_t kSmallestHeaderSize = 276;  // up to the end of the order table
constexpr size_t kPatternHeaderFields = 9;
constexpr uint32_t kInstrumentFields = 29;       // size, name, type, sample count
constexpr uint32_t kSampledInstrumentFields = 33;  // and the sample header size
constexpr uint32_t kSampleHeaderFields = 40;

// A cursor over the file that refuses to read past its end.
class walker {
public:
    explicit walker(const bytes& f) : file(f) {}

    size_t at = 0;
    std::string error;

    // Compares n with the bytes left instead of adding it to the position, so a huge declared size
    // cannot wrap. The subtraction holds because the readers move the position only after a check
    // that it stays within the file.
    bool fits(size_t n, const char* what) {
        if (error.empty() && n > file.size() - at) {
            error = std::string(what) + " at offset " + std::to_string(at) + " runs past the end (" +
                    std::to_string(file.size()) + " bytes)";
        }
        return error.empty();
    }
    void fail(const std::string& what, size_t offset) {
        if (error.empty()) {
            error = what + " at offset " + std::to_string(offset);
        }
    }
    // This and the reads below check no bounds, so a caller first needs a successful fits that
    // covers the offset.
    uint8_t byteAt(size_t offset) const { return file[offset]; }
    uint16_t le16(size_t offset) const { return static_cast<uint16_t>(le(file, offset, 2)); }
    uint32_t le32(size_t offset) const { return le(file, offset, 4); }
    std::string text(size_t offset, size_t n) const {
        return std::string(file.begin() + static_cast<long>(offset),
                           file.begin() + static_cast<long>(offset + n));
    }
    bytes slice(size_t offset, size_t n) const {
        return bytes(file.begin() + static_cast<long>(offset),
                     file.begin() + static_cast<long>(offset + n));
    }

private:
    const bytes& file;
};

void readModuleHeader(walker& w, xmModule& m) {
    if (!w.fits(kHeaderSizeAt + 4, "module header")) {
        return;
    }
    if (w.text(0, 17) != "Extended Module: ") {
        w.fail("no \"Extended Module: \" ID text", 0);
    }
    if (w.byteAt(37) != 0x1A) {
        w.fail("no 0x1A separator", 37);
    }
    m.moduleName = w.text(17, 20);
    m.trackerName = w.text(38, 20);
    m.version = w.le16(58);
    m.headerSize = w.le32(kHeaderSizeAt);
    if (m.version != 0x0104) {
        w.fail("version " + std::to_string(m.version) + " is not 0x0104", 58);
    }
    if (m.headerSize < kSmallestHeaderSize) {
        w.fail("header size " + std::to_string(m.headerSize) + " leaves no room for the order table",
               kHeaderSizeAt);
    }
    // The declared size starts here, so the check below covers the whole header; with at least 276
    // bytes present, the fixed reads up to offset 335 stay inside the file.
    w.at = kHeaderSizeAt;
    if (!w.error.empty() || !w.fits(m.headerSize, "module header")) {
        return;
    }
    m.songLength = w.le16(64);
    m.restartPosition = w.le16(66);
    m.channels = w.le16(68);
    m.patternCount = w.le16(70);
    m.instrumentCount = w.le16(72);
    m.flags = w.le16(74);
    m.defaultTempo = w.le16(76);
    m.defaultBpm = w.le16(78);
    for (size_t i = 0; i < m.order.size(); ++i) {
        m.order[i] = w.byteAt(80 + i);
    }
    if (m.songLength < 1 || m.songLength > 256) {
        w.fail("song length " + std::to_string(m.songLength) + " outside 1..256", 64);
    }
    if (m.channels > 32) {
        w.fail(std::to_string(m.channels) + " channels, more than 32", 68);
    }
    if (m.patternCount > 256) {
        w.fail(std::to_string(m.patternCount) + " patterns, more than 256", 70);
    }
    if (m.instrumentCount > 128) {
        w.fail(std::to_string(m.instrumentCount) + " instruments, more than 128", 72);
    }
    w.at += m.headerSize;
}

// One cell at w.at, which must stay before end.
bool readCell(walker& w, size_t end, xmCell& cell) {
    size_t start = w.at;
    uint8_t first = w.byteAt(start);
    // A first byte without the high bit is the note itself, and all five fields are present; 0x1F
    // stands for that. With 0x87, bits 0 to 2 are set, so the length is 4: the packing byte, note,
    // instrument and volume.
    uint8_t packing = (first & 0x80) ? first : 0x1F;
    size_t length = (first & 0x80) ? 1 : 0;
    int* fields[] = {&cell.note, &cell.instrument, &cell.volume, &cell.effect, &cell.parameter};
    for (int bit = 0; bit < 5; ++bit) {
        if (packing & (1 << bit)) {
            ++length;
        }
    }
    // The length is totalled before a field is stored, so a cell that crosses the end leaves both
    // the cell and the position unchanged.
    if (length > end - start) {
        w.fail("cell runs past its pattern's packed data", start);
        return false;
    }
    size_t next = start + ((first & 0x80) ? 1 : 0);
    for (int bit = 0; bit < 5; ++bit) {
        if (packing & (1 << bit)) {
            *fields[bit] = w.byteAt(next++);
        }
    }
    cell.raw = w.slice(start, length);
    w.at = next;
    return true;
}

void readPatternData(walker& w, xmPattern& p, uint16_t channels) {
    size_t end = w.at + p.packedSize;
    if (p.packedSize == 0) {
        return;
    }
    // Without channels the rows give no cell count, so the packed size alone ends the loop; 64
    // rows of 2 channels give 128.
    size_t cells = channels == 0 ? SIZE_MAX : size_t{p.rows} * channels;
    while (p.cells.size() < cells && w.at < end) {
        xmCell cell;
        if (!readCell(w, end, cell)) {
            return;
        }
        p.cells.push_back(cell);
    }
    if (p.cells.size() < cells && channels != 0) {
        w.fail("packed data ends after " + std::to_string(p.cells.size()) + " of " +
                   std::to_string(cells) + " cells",
               w.at);
    } else if (w.at != end) {
        w.fail(std::to_string(end - w.at) + " packed bytes left after the last row", w.at);
    }
}

void readPattern(walker& w, xmPattern& p, uint16_t channels) {
    size_t start = w.at;
    if (!w.fits(kPatternHeaderFields, "pattern header")) {
        return;
    }
    uint32_t headerLength = w.le32(start);
    p.rows = w.le16(start + 5);
    p.packedSize = w.le16(start + 7);
    if (headerLength < kPatternHeaderFields || w.byteAt(start + 4) != 0) {
        w.fail("pattern header length or packing type wrong", start);
    }
    if (p.rows < 1 || p.rows > 256) {
        w.fail(std::to_string(p.rows) + " rows, outside 1..256", start + 5);
    }
    if (!w.error.empty() || !w.fits(headerLength, "pattern header")) {
        return;
    }
    w.at += headerLength;
    if (w.fits(p.packedSize, "packed pattern data")) {
        readPatternData(w, p, channels);
    }
}

// All sample headers come before the data of the first sample, so the lengths are summed and the
// data is checked and skipped in one step. An instrument with no samples passes through with
// nothing to skip.
void readSamples(walker& w, xmInstrument& ins, uint32_t sampleHeaderSize) {
    size_t dataLength = 0;
    for (int s = 0; s < ins.sampleCount; ++s) {
        if (!w.fits(sampleHeaderSize, "sample header")) {
            return;
        }
        uint32_t length = w.le32(w.at);
        ins.sampleLengths.push_back(length);
        dataLength += length;
        w.at += sampleHeaderSize;
    }
    if (w.fits(dataLength, "sample data")) {
        w.at += dataLength;
    }
}

void readInstrument(walker& w, xmInstrument& ins) {
    size_t start = w.at;
    if (!w.fits(kInstrumentFields, "instrument header")) {
        return;
    }
    ins.headerSize = w.le32(start);
    ins.name = w.text(start + 4, 22);
    ins.sampleCount = w.le16(start + 27);
    // The sample header size at offset 29 is read only when there are samples, which raises the
    // least header from 29 to 33 bytes.
    uint32_t needed = ins.sampleCount > 0 ? kSampledInstrumentFields : kInstrumentFields;
    if (ins.headerSize < needed) {
        w.fail("instrument header size " + std::to_string(ins.headerSize) + " below " +
                   std::to_string(needed),
               start);
        return;
    }
    if (!w.fits(ins.headerSize, "instrument header")) {
        return;
    }
    uint32_t sampleHeaderSize = ins.sampleCount > 0 ? w.le32(start + 29) : 0;
    if (ins.sampleCount > 0 && sampleHeaderSize < kSampleHeaderFields) {
        w.fail("sample header size " + std::to_string(sampleHeaderSize) + " below 40", start + 29);
        return;
    }
    w.at += ins.headerSize;
    readSamples(w, ins, sampleHeaderSize);
}

}  // namespace

uint32_t le(const bytes& b, size_t at, int size) {
    uint32_t v = 0;
    // Goes from the last byte to the first, so the bytes 0x14, 0x01 give 0x01 and then 0x0114,
    // which is 276.
    for (int i = size - 1; i >= 0; --i) {
        v = (v << 8) | b[at + i];
    }
    return v;
}

// Row 3, channel 1 of a 2-channel module is cell 3 * 2 + 1 = 7. A pattern or index that is not
// stored makes at throw std::out_of_range.
const xmCell& xmModule::cell(int pattern, int row, int channel) const {
    return patterns.at(static_cast<size_t>(pattern))
        .cells.at(static_cast<size_t>(row) * channels + static_cast<size_t>(channel));
}

std::string readXm(const bytes& file, xmModule& m) {
    // Clearing m first lets a test reuse one object; after a fault it keeps what was read up to
    // there.
    m = xmModule{};
    walker w(file);
    readModuleHeader(w, m);
    for (int i = 0; w.error.empty() && i < m.patternCount; ++i) {
        m.patterns.emplace_back();
        readPattern(w, m.patterns.back(), m.channels);
    }
    for (int i = 0; w.error.empty() && i < m.instrumentCount; ++i) {
        m.instruments.emplace_back();
        readInstrument(w, m.instruments.back());
    }
    if (w.error.empty() && w.at != file.size()) {
        w.fail(std::to_string(file.size() - w.at) + " bytes after the last instrument", w.at);
    }
    return w.error;
}
