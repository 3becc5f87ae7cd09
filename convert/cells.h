// Packed pattern cells: a packing byte whose bits say which of the five
// cell bytes follow (note, instrument, volume, effect type, parameter),
// then those bytes, appended to the pattern buffer.
#pragma once

#include <cstdint>

// The note byte of a key-off cell.
inline constexpr uint8_t kXmKeyOff = 97;

// An effect that a cell carries after its note bytes.
struct cellEffect {
    bool present;
    uint8_t type;
    uint8_t parameter;
};
inline constexpr cellEffect kNoEffect{false, 0, 0};

// Appends channel c's cell: empty when its cell is written already, a
// key-off after a release, otherwise its pending note; then the effect, if
// any. Marks the cell written.
void putCell(int c, cellEffect effect);

void putByte(uint8_t value);
// The note, instrument and volume bytes of channel c's pending note.
void putNoteBytes(int c);
// The XM note (1..96) for a MIDI note moved by the transposition; notes the
// XM range cannot hold keep their note name in the nearest octave it can.
uint8_t xmNoteOf(int midiNote, int octaves);
