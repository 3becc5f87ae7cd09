// The MIDI file reader: a Standard MIDI File held whole in memory, its
// header, its tracks and their events, merged in time order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Where a chunk's bytes come from: an open standard file for the program,
// memory or a scripted source for tests and fuzzing.
class midiSource {
public:
    // Copies up to n bytes to dst; answers how many, 0 at the end of the file.
    virtual size_t readBlock(uint8_t* dst, size_t n) = 0;

protected:
    ~midiSource() = default;
};

// A standard file opened "rb" by the caller.
class midiFileSource final : public midiSource {
public:
    explicit midiFileSource(FILE* f) : file(f) {}
    size_t readBlock(uint8_t* dst, size_t n) override;

private:
    FILE* file;
};

// A block of memory, read front to back.
class midiMemorySource final : public midiSource {
public:
    midiMemorySource(const uint8_t* bytes, size_t size) : next(bytes), left(size) {}
    size_t readBlock(uint8_t* dst, size_t n) override;

private:
    const uint8_t* next;
    size_t left;
};

void swap32(uint32_t& value);
void swap16(uint16_t& value);

// Reads a variable-length quantity at d, leaving d behind it; count grows by
// one for every byte read. A quantity never reads at or past byte `limit` of
// the body (`count` is the offset of d in it): a quantity cut there ends early.
uint32_t readVarLen(uint8_t*& d, int32_t& count, uint32_t limit = UINT32_MAX);

class midiChunk {
public:
    uint8_t* data;
    uint32_t length;
    char id[5];

    midiChunk();
    ~midiChunk();
    midiChunk(const midiChunk&) = delete;
    midiChunk& operator=(const midiChunk&) = delete;

    void read(FILE* f);
    void read(midiSource& source);
    virtual bool isValid() = 0;
};

class midiHeader final : public midiChunk {
public:
    bool isValid() override;
    int16_t format();
    uint16_t numTracks();
    uint16_t division();
};

class midiEvent {
public:
    int32_t delta;
    bool ignored;           // skipped: the track steps on past it
    uint8_t param1;         // note or program; in a tempo event its most significant byte
    uint8_t param2;         // velocity; in a tempo event its least significant byte
    uint8_t command;        // 0x80, 0x90 or 0xC0 without the channel; 0x51 for a tempo event
    uint8_t channel;        // MIDI channel 0-15; in a tempo event the middle tempo byte
    uint8_t runningStatus;  // the status in force for the next event

    midiEvent();
    // Decodes the event whose delta begins at d. `limit` is the body length:
    // an event whose bytes would reach past it is consumed up to the body's
    // end and comes out ignored.
    midiEvent(uint8_t*& d, int32_t& count, uint8_t runningStatus, uint32_t limit = UINT32_MAX);
};

class midiTrack final : public midiChunk {
public:
    uint8_t* cursor;
    int32_t position;
    midiEvent event;
    // The sum of every delta read, skipped events included. It never wraps:
    // a body of at most 2^32 bytes holds fewer than 2^32 deltas, each below 2^32.
    uint64_t currentTime;
    uint8_t runningStatus;

    midiTrack();
    midiEvent* nextEvent();
    midiEvent* currentEvent();
    bool atEnd();
    void rewind();
    // The current event's tick; a time beyond 32 bits reads as 0xFFFFFFFF,
    // which is as late as the merge ever sees.
    uint32_t time();
    bool isValid() override;
};

// What makes a file that reads as a Standard MIDI File too damaged or too
// large to convert; the converter refuses it and names the reason.
enum class midiFault {
    none,
    shortHeader,    // a header body of 1 to 5 bytes
    tooManyTracks,  // more tracks than this build can hold
    badDelta,       // a delta time that decodes to the no-event mark
    lateEvent,      // an event at tick 0x7FFFFFFF or later
};

class midiFile {
public:
    midiHeader header;
    midiTrack* tracks;

    midiFile();
    ~midiFile();
    midiFile(const midiFile&) = delete;
    midiFile& operator=(const midiFile&) = delete;

    void read(FILE* f);
    void read(midiSource& source);
    midiHeader& getHeader();
    midiTrack* track(int i);
    bool allTracksDone();
    int earliestTrack();
    void rewind();
    // Walks every track once to its end and rewinds it; answers the first
    // fault found, or midiFault::none.
    midiFault fault();
};
