// The XM module: header, packed 64-row patterns, the tail rows and the
// header patch.
#pragma once

#include <cstdint>
#include <cstdio>

// An XM module holds at most this many patterns, and its order table as
// many entries.
inline constexpr int kMaxPatterns = 256;

void writeXmHeader(FILE* out, const char* fileName);
void startPattern(FILE* out);
void writeRow(FILE* out);
// Rows after the last event, until a new pattern begins.
void writeTailRows(FILE* out);
// Closes out, reopens the module by its name for update, patches the counts
// and the order table in, and answers the reopened file standing at its end.
FILE* patchHeader(FILE* out, const char* fileName);
// Frees the pattern buffer at the end of the run.
void releasePatternBuffer();

// The note byte of a key-off cell.
inline constexpr uint8_t kXmKeyOff = 97;

// Cell bytes, shared with the tempo cells.
void putByte(uint8_t value);
// The note, instrument and volume bytes of channel c's pending note.
void putNoteBytes(int c);
// The XM note (1..96) for a MIDI note moved by the transposition; notes the
// XM range cannot hold keep their note name in the nearest octave it can.
uint8_t xmNoteOf(int midiNote, int octaves);
