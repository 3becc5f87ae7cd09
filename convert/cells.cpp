/*
 * Turns a channel's pending state from the shared tables into packed bytes at patternPos. putCell
 * chooses the cell's shape, and putNoteBytes looks up pitch, instrument and volume when the cell
 * is put, not when the note began.
 */
#include "convert/cells.h"

#include "convert/samplebank.h"
#include "convert/state.h"

namespace {

// Packing bits: which cell bytes follow the packing byte.
constexpr uint8_t kPacked = 0x80;
constexpr uint8_t kHasNote = 0x01;
constexpr uint8_t kHasNoteBytes = 0x07;  // note, instrument, volume
constexpr uint8_t kHasEffect = 0x18;     // effect type and parameter

constexpr uint8_t kSetVolume = 0x10;
constexpr int kLowestXmNote = 1;
constexpr int kHighestXmNote = 96;
constexpr int kOctave = 12;
// MIDI note 60 is XM note 49.
constexpr int kMidiToXmNote = -11;

}  // namespace

void putCell(int c, cellEffect effect) {
    uint8_t effectBits = effect.present ? kHasEffect : 0;
    // This test comes first: a released channel keeps kNoNote, and would otherwise get another
    // key-off in later rows.
    if (chVelocity[c] == kCellWritten) {
        putByte(static_cast<uint8_t>(kPacked | effectBits));
    } else if (chNote[c] == kNoNote) {
        putByte(static_cast<uint8_t>(kPacked | kHasNote | effectBits));
        putByte(kXmKeyOff);
    } else {
        putByte(static_cast<uint8_t>(kPacked | kHasNoteBytes | effectBits));
        putNoteBytes(c);
    }
    if (effect.present) {
        putByte(effect.type);
        putByte(effect.parameter);
    }
    chVelocity[c] = kCellWritten;
}

void putByte(uint8_t value) {
    patternBuf[patternPos] = value;
    ++patternPos;
}

void putNoteBytes(int c) {
    putByte(xmNoteOf(chNote[c], transpose));
    putByte(static_cast<uint8_t>(bank.instrumentOf(programOf[chMidiChannel[c]]) + 1));
    // Velocity 0 to 127 becomes volume byte 16 to 79: 127 gives 63 + 16.
    putByte(static_cast<uint8_t>((chVelocity[c] >> 1) + kSetVolume));
}

uint8_t xmNoteOf(int midiNote, int octaves) {
    int note = midiNote + kOctave * octaves + kMidiToXmNote;
    while (note < kLowestXmNote) {
        note += kOctave;
    }
    // Note 127 untransposed gives 116, then 104, then 92.
    while (note > kHighestXmNote) {
        note -= kOctave;
    }
    return static_cast<uint8_t>(note);
}
