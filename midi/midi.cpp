#include "midi/midi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/profile.h"

// The file's words are big-endian and the swap helpers turn them into host
// order by reversing their bytes, which is right on little-endian hosts only.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the reader expects a little-endian host");

namespace {

// Chunk head as it lies in the file.
constexpr size_t kIdOffset = 0;      // four identifier characters
constexpr size_t kIdSize = 4;
constexpr size_t kLengthOffset = 4;  // body length, unsigned 32-bit big-endian
constexpr size_t kHeadSize = 8;

// Header body; the words are big-endian.
constexpr size_t kFormatHigh = 0;    // high byte of the format word, must be 0
constexpr size_t kFormatLow = 1;     // format 0, 1 or 2
constexpr size_t kTrackCount = 2;    // number of track chunks, 16-bit
constexpr size_t kDivision = 4;      // division, 16-bit
constexpr size_t kHeaderSize = 6;
constexpr int16_t kHighestFormat = 2;
constexpr uint16_t kNoWord = 0xFFFF;

// A body is asked of the file in blocks of at most this many bytes.
constexpr uint32_t kBlockSize = 64000;

constexpr uint8_t kSysEx = 0xF0;
constexpr uint8_t kSysExEscape = 0xF7;
constexpr uint8_t kMeta = 0xFF;
constexpr uint8_t kMetaTempo = 0x51;
constexpr uint8_t kTempoLength = 3;
constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kProgram = 0xC0;
constexpr uint8_t kPressure = 0xD0;

// A time the merge never chooses.
constexpr uint32_t kLateTime = 0x7FFFFFFF;

[[noreturn]] void outOfMemory() {
    std::fputs("Not enough memory!\n", stdout);
    std::fflush(stdout);
    std::abort();
}

// Grows (or first takes) the block at data to size bytes; an empty body is
// still a block of its own.
uint8_t* resize(uint8_t* data, uint32_t size) {
    void* block = std::realloc(data, std::max<uint32_t>(size, 1));
    if (block == nullptr) {
        outOfMemory();
    }
    return static_cast<uint8_t*>(block);
}

// Reads up to n bytes, asking again after a short read; stops when a read
// delivers nothing. Answers the number of bytes delivered.
uint32_t readFull(midiSource& source, uint8_t* dst, uint32_t n) {
    uint32_t got = 0;
    while (got < n) {
        size_t delivered = source.readBlock(dst + got, n - got);
        if (delivered == 0) {
            break;
        }
        got += static_cast<uint32_t>(delivered);
    }
    return got;
}

uint32_t bytesLeft(int32_t count, uint32_t limit) {
    return limit - static_cast<uint32_t>(count);
}

// Moves d over n bytes, or only to the body's end when fewer are left.
void skip(uint8_t*& d, int32_t& count, uint32_t n, uint32_t limit) {
    uint32_t step = std::min(n, bytesLeft(count, limit));
    d += step;
    count = static_cast<int32_t>(static_cast<uint32_t>(count) + step);
}

uint8_t take(uint8_t*& d, int32_t& count) {
    ++count;
    return *d++;
}

// An event whose bytes run past the body: consumed to its end, unused.
void cutShort(midiEvent& e, uint8_t*& d, int32_t& count, uint32_t limit) {
    e.ignored = true;
    skip(d, count, bytesLeft(count, limit), limit);
}

// System-exclusive data or a meta event other than the tempo: skipped whole.
void skipLengthAndData(midiEvent& e, uint8_t*& d, int32_t& count, uint32_t limit) {
    e.ignored = true;
    uint32_t length = readVarLen(d, count, limit);
    skip(d, count, length, limit);
}

void decodeMeta(midiEvent& e, uint8_t*& d, int32_t& count, uint32_t limit) {
    if (bytesLeft(count, limit) == 0) {
        cutShort(e, d, count, limit);
        return;
    }
    e.command = take(d, count);
    if (e.command != kMetaTempo || bytesLeft(count, limit) < 1u + kTempoLength ||
        *d != kTempoLength) {
        skipLengthAndData(e, d, count, limit);
        return;
    }
    take(d, count);
    e.ignored = false;
    e.param1 = take(d, count);   // most significant tempo byte
    e.channel = take(d, count);  // middle tempo byte
    e.param2 = take(d, count);   // least significant tempo byte
}

// A channel message, or data bytes under the running status in force.
void decodeChannel(midiEvent& e, uint8_t*& d, int32_t& count, uint32_t limit) {
    uint8_t status = e.command;
    if (status < 0x80) {
        --d;
        --count;
        status = e.runningStatus;
    }
    uint8_t kind = status & 0xF0;
    uint32_t dataBytes = (kind == kProgram || kind == kPressure) ? 1 : 2;
    if (bytesLeft(count, limit) < dataBytes) {
        cutShort(e, d, count, limit);
        return;
    }
    e.runningStatus = status;
    e.command = status;
    e.ignored = kind != kNoteOff && kind != kNoteOn && kind != kProgram;
    if (e.ignored) {
        skip(d, count, dataBytes, limit);
        return;
    }
    e.command = kind;
    e.channel = status & 0x0F;
    e.param1 = take(d, count);
    if (dataBytes == 2) {
        e.param2 = take(d, count);
    }
    if (kind == kNoteOn && e.param2 == 0) {
        e.command = kNoteOff;
    }
}

// The big-endian word at offset, or kNoWord when the body does not hold it.
uint16_t headerWord(const midiChunk& chunk, size_t offset) {
    if (chunk.length < offset + 2) {
        return kNoWord;
    }
    uint16_t word;
    std::memcpy(&word, chunk.data + offset, sizeof word);
    swap16(word);
    return word;
}

// The number of tracks held: none until the array exists.
int trackCount(midiFile& file) {
    return file.tracks == nullptr ? 0 : file.header.numTracks();
}

// Steps a track through every event that the merge could hand out; answers
// what makes one of them unusable, and leaves the track rewound.
midiFault trackFault(midiTrack& t) {
    midiFault found = midiFault::none;
    while (found == midiFault::none && !t.atEnd()) {
        if (t.event.delta == -1) {
            found = midiFault::badDelta;
        } else if (t.time() >= kLateTime) {
            found = midiFault::lateEvent;
        }
        t.nextEvent();
    }
    t.rewind();
    return found;
}

}  // namespace

size_t midiFileSource::readBlock(uint8_t* dst, size_t n) {
    return std::fread(dst, 1, n, file);
}

size_t midiMemorySource::readBlock(uint8_t* dst, size_t n) {
    size_t step = std::min(n, left);
    if (step == 0) {
        return 0;  // an empty block may have no address at all
    }
    std::memcpy(dst, next, step);
    next += step;
    left -= step;
    return step;
}

void swap32(uint32_t& value) {
    value = (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) |
            (value << 24);
}

void swap16(uint16_t& value) {
    value = static_cast<uint16_t>((value >> 8) | (value << 8));
}

uint32_t readVarLen(uint8_t*& d, int32_t& count, uint32_t limit) {
    uint32_t value = 0;
    uint8_t byte = 0x80;
    while ((byte & 0x80) != 0 && bytesLeft(count, limit) > 0) {
        byte = take(d, count);
        value = (value << 7) | (byte & 0x7F);
    }
    return value;
}

midiChunk::midiChunk() : data(nullptr), length(0), id{} {}

midiChunk::~midiChunk() {
    std::free(data);
}

void midiChunk::read(FILE* f) {
    midiFileSource source(f);
    read(source);
}

void midiChunk::read(midiSource& source) {
    uint8_t head[kHeadSize];
    if (readFull(source, head, kHeadSize) == kHeadSize) {
        std::memcpy(id, head + kIdOffset, kIdSize);
        std::memcpy(&length, head + kLengthOffset, sizeof length);
        swap32(length);
    }
    // The real-mode heap grants neither an empty block nor one above its limit.
    if ((profile::kEmptyAllocFails && length == 0) || length > profile::kChunkAllocLimit) {
        outOfMemory();
    }
    // The body grows as its blocks arrive, so a length that the file does not
    // hold costs no more memory than the file does.
    uint32_t capacity = std::min(length, kBlockSize);
    data = resize(data, capacity);
    uint32_t got = 0;
    while (got < length) {
        uint32_t request = std::min(length - got, kBlockSize);
        if (capacity - got < request) {
            capacity = static_cast<uint32_t>(
                std::min<uint64_t>(length, std::max<uint64_t>(2ull * capacity, got + request)));
            data = resize(data, capacity);
        }
        size_t delivered = source.readBlock(data + got, request);
        if (delivered == 0) {
            break;
        }
        got += static_cast<uint32_t>(delivered);
    }
    // A file that ends inside the body leaves a shorter chunk.
    length = got;
}

bool midiHeader::isValid() {
    return std::memcmp(id, "MThd", kIdSize) == 0;
}

int16_t midiHeader::format() {
    if (length <= kFormatLow || data[kFormatHigh] != 0 || data[kFormatLow] > kHighestFormat) {
        return -1;
    }
    return data[kFormatLow];
}

uint16_t midiHeader::numTracks() {
    return headerWord(*this, kTrackCount);
}

uint16_t midiHeader::division() {
    return headerWord(*this, kDivision);
}

midiEvent::midiEvent() : delta(-1) {}

midiEvent::midiEvent(uint8_t*& d, int32_t& count, uint8_t status, uint32_t limit)
    : delta(0), ignored(true), param1(0), param2(0), command(0), channel(0),
      runningStatus(status) {
    delta = static_cast<int32_t>(readVarLen(d, count, limit));
    if (bytesLeft(count, limit) == 0) {
        cutShort(*this, d, count, limit);
        return;
    }
    command = take(d, count);
    if (command == kSysEx || command == kSysExEscape) {
        skipLengthAndData(*this, d, count, limit);
    } else if (command == kMeta) {
        decodeMeta(*this, d, count, limit);
    } else {
        decodeChannel(*this, d, count, limit);
    }
}

midiTrack::midiTrack() : cursor(nullptr), position(0), currentTime(0), runningStatus(0) {}

midiEvent* midiTrack::nextEvent() {
    if (cursor == nullptr) {
        if (data == nullptr) {
            return nullptr;
        }
        cursor = data;
        position = 0;
    }
    while (!atEnd()) {
        event = midiEvent(cursor, position, runningStatus, length);
        currentTime += static_cast<uint32_t>(event.delta);
        runningStatus = event.runningStatus;
        if (!event.ignored) {
            return &event;
        }
    }
    return nullptr;
}

midiEvent* midiTrack::currentEvent() {
    return event.delta == -1 ? nullptr : &event;
}

bool midiTrack::atEnd() {
    return static_cast<uint32_t>(position) >= length;
}

void midiTrack::rewind() {
    cursor = nullptr;
    position = 0;
    currentTime = 0;
    runningStatus = 0;
    nextEvent();
}

uint32_t midiTrack::time() {
    return static_cast<uint32_t>(std::min<uint64_t>(currentTime, UINT32_MAX));
}

bool midiTrack::isValid() {
    return std::memcmp(id, "MTrk", kIdSize) == 0;
}

midiFile::midiFile() : tracks(nullptr) {}

midiFile::~midiFile() {
    delete[] tracks;
}

void midiFile::read(FILE* f) {
    midiFileSource source(f);
    read(source);
}

void midiFile::read(midiSource& source) {
    header.read(source);
    uint32_t count = header.numTracks();
    // Beyond this count the real-mode array's size cannot even be stated.
    if (count > profile::kTrackCountLimit) {
        return;
    }
    if (count > profile::kTrackAllocLimit) {
        outOfMemory();
    }
    tracks = new (std::nothrow) midiTrack[count];
    if (tracks == nullptr) {
        outOfMemory();
    }
    for (uint32_t i = 0; i < count; ++i) {
        tracks[i].read(source);
        tracks[i].nextEvent();
    }
}

midiHeader& midiFile::getHeader() {
    return header;
}

midiTrack* midiFile::track(int i) {
    return i < 0 || i >= trackCount(*this) ? nullptr : &tracks[i];
}

bool midiFile::allTracksDone() {
    if (header.format() == -1) {
        return false;
    }
    int count = trackCount(*this);
    for (int i = 0; i < count; ++i) {
        if (!tracks[i].atEnd()) {
            return false;
        }
    }
    return true;
}

int midiFile::earliestTrack() {
    if (header.format() == -1) {
        return -1;
    }
    uint32_t best = kLateTime;
    int chosen = -1;
    int count = trackCount(*this);
    for (int i = 0; i < count; ++i) {
        if (tracks[i].time() < best && !tracks[i].atEnd()) {
            chosen = i;
            best = tracks[i].time();
        }
    }
    return chosen;
}

void midiFile::rewind() {
    if (header.format() == -1) {
        return;
    }
    int count = trackCount(*this);
    for (int i = 0; i < count; ++i) {
        tracks[i].rewind();
    }
}

midiFault midiFile::fault() {
    if (header.length > 0 && header.length < kHeaderSize) {
        return midiFault::shortHeader;
    }
    if (header.numTracks() > profile::kTrackCountLimit) {
        return midiFault::tooManyTracks;
    }
    int count = trackCount(*this);
    for (int i = 0; i < count; ++i) {
        midiFault found = trackFault(tracks[i]);
        if (found != midiFault::none) {
            return found;
        }
    }
    return midiFault::none;
}
