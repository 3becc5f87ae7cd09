// FastTracker 2 instrument files (.xi, version 0x0102) built from a plain
// description: the instrument's name, keymap and envelope, and its samples
// as 16-bit values.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace xi {

inline constexpr int kNotes = 96;
inline constexpr int kEnvelopePoints = 12;
inline constexpr uint8_t kCentrePanning = 128;

struct envelopePoint {
    uint16_t tick;
    uint16_t value;  // 0..64
};

struct sample {
    std::string name;
    std::vector<int16_t> data;
    // In sample values; no loop when loopLength is 0.
    uint32_t loopStart = 0;
    uint32_t loopLength = 0;
    uint8_t volume = 64;
    int8_t finetune = 0;
    int8_t relativeNote = 0;
    uint8_t panning = kCentrePanning;
};

struct instrument {
    std::string name;
    std::array<uint8_t, kNotes> keymap{};
    // The volume envelope holds at sustainPoint while the key is down and
    // plays on to its last point after the key-off.
    std::vector<envelopePoint> volume;
    uint8_t sustainPoint = 0;
    uint16_t fadeout = 0;
    // Auto-vibrato: a sine of this depth and rate, reached after sweep ticks.
    uint8_t vibratoSweep = 0;
    uint8_t vibratoDepth = 0;
    uint8_t vibratoRate = 0;
    std::vector<sample> samples;
};

// The whole file.
std::vector<uint8_t> fileBytes(const instrument& ins);

// The equal-tempered pitch of a MIDI note, A above middle C at 440 Hz.
double noteFrequency(double midiNote);

// Relative note and finetune for a sample whose fundamental is `fundamental`
// Hz at `sampleRate`, so that every MIDI note the converter writes plays at
// its own pitch. A drum tuned to noteFrequency(m) sounds as recorded at note m.
// False when the pitch lies beyond what the two fields can express.
bool tune(sample& s, double sampleRate, double fundamental);

}  // namespace xi
