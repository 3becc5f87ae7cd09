/*
 * Builds Standard MIDI File bytes from the inside out. The track's event calls put a
 * variable-length delta before each message and append it to one buffer, so call order is file
 * order. smf then sets the header before the tracks' chunks, and two helpers move byte vectors to
 * and from disk.
 */
#include "tools/midibytes.h"

#include <fstream>
#include <iterator>

bytes varLen(uint32_t value) {
    // The lowest seven bits come last, without the continuation bit: 200 becomes 81 48 in hex, and
    // 0 still gives one byte.
    bytes out{static_cast<uint8_t>(value & 0x7F)};
    while (value >>= 7) {
        out.insert(out.begin(), static_cast<uint8_t>(0x80 | (value & 0x7F)));
    }
    return out;
}

bytes be16(uint16_t value) {
    return {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

bytes be32(uint32_t value) {
    return be16(static_cast<uint16_t>(value >> 16)) + be16(static_cast<uint16_t>(value));
}

bytes operator+(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bytes chunk(const char* id, const bytes& body) {
    // Copies exactly four characters, so id must have at least that many.
    bytes out(id, id + 4);
    return out + be32(static_cast<uint32_t>(body.size())) + body;
}

bytes headerChunk(uint16_t format, uint16_t tracks, uint16_t division) {
    return chunk("MThd", be16(format) + be16(tracks) + be16(division));
}

// The channel is not masked: above 15 it would alter the status bits.
track& track::noteOn(uint32_t delta, uint8_t channel, uint8_t note, uint8_t velocity) {
    return event(delta, {static_cast<uint8_t>(0x90 | channel), note, velocity});
}

track& track::noteOff(uint32_t delta, uint8_t channel, uint8_t note, uint8_t velocity) {
    return event(delta, {static_cast<uint8_t>(0x80 | channel), note, velocity});
}

track& track::program(uint32_t delta, uint8_t channel, uint8_t program) {
    return event(delta, {static_cast<uint8_t>(0xC0 | channel), program});
}

// The event holds 24 bits, high byte first: 500000 becomes 07 A1 20, and higher bits are dropped.
track& track::tempo(uint32_t delta, uint32_t us) {
    return event(delta, {0xFF, 0x51, 0x03, static_cast<uint8_t>(us >> 16),
                         static_cast<uint8_t>(us >> 8), static_cast<uint8_t>(us)});
}

track& track::text(uint32_t delta, const std::string& text) {
    bytes rest = bytes{0xFF, 0x01} + varLen(static_cast<uint32_t>(text.size()));
    return event(delta, rest + bytes(text.begin(), text.end()));
}

track& track::event(uint32_t delta, const bytes& rest) {
    return raw(varLen(delta) + rest);
}

// Adds no delta, so rest must bring its own.
track& track::raw(const bytes& rest) {
    events = events + rest;
    return *this;
}

bytes track::body(bool endOfTrack) const {
    return endOfTrack ? events + bytes{0x00, 0xFF, 0x2F, 0x00} : events;
}

bytes track::chunk(bool endOfTrack) const {
    // The :: is needed because the member chunk hides the free function.
    return ::chunk("MTrk", body(endOfTrack));
}

bytes smf(uint16_t format, uint16_t division, const std::vector<track>& tracks) {
    bytes out = headerChunk(format, static_cast<uint16_t>(tracks.size()), division);
    for (const track& t : tracks) {
        out = out + t.chunk();
    }
    return out;
}

void writeFile(const std::string& path, const bytes& content) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(content.data()),
               static_cast<std::streamsize>(content.size()));
}

bytes readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
