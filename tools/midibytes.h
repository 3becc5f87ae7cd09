// Standard MIDI File bytes, built in a few lines (the demo song, the tests):
//   smf(1, 96, {track().noteOn(0, 0, 60, 100).noteOff(96, 0, 60)})
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using bytes = std::vector<uint8_t>;

bytes varLen(uint32_t value);
bytes be16(uint16_t value);
bytes be32(uint32_t value);
bytes operator+(bytes a, const bytes& b);

// A chunk: identifier, big-endian length, body.
bytes chunk(const char* id, const bytes& body);
bytes headerChunk(uint16_t format, uint16_t tracks, uint16_t division);

// The events of one track; bytes() closes it with End-of-Track unless raw.
class track {
public:
    track& noteOn(uint32_t delta, uint8_t channel, uint8_t note, uint8_t velocity);
    track& noteOff(uint32_t delta, uint8_t channel, uint8_t note, uint8_t velocity = 64);
    track& program(uint32_t delta, uint8_t channel, uint8_t program);
    track& tempo(uint32_t delta, uint32_t microsecondsPerQuarter);
    track& text(uint32_t delta, const std::string& text);
    // Any bytes after a delta time, for running status and damaged events.
    track& event(uint32_t delta, const bytes& rest);
    track& raw(const bytes& rest);
    bytes body(bool endOfTrack = true) const;
    bytes chunk(bool endOfTrack = true) const;

private:
    bytes events;
};

// A whole file: header chunk and one track chunk per track.
bytes smf(uint16_t format, uint16_t division, const std::vector<track>& tracks);

void writeFile(const std::string& path, const bytes& content);
bytes readFile(const std::string& path);
