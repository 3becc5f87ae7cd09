// The converter's working state, shared by the run driver, the passes, the
// pattern writer and the tempo cells. Everything starts at zero.
#pragma once

#include <cstdint>

#include "platform/profile.h"

inline constexpr int kMaxChannels = 32;
inline constexpr int kMidiChannels = 16;
inline constexpr uint8_t kNoNote = 0xFF;      // chNote: the channel is free
inline constexpr uint8_t kCellWritten = 0xFE; // chVelocity: nothing pending
inline constexpr int kPatternRows = 64;
inline constexpr int kPatternHeaderSize = 9;
// Room for the largest pattern the cell encoding can produce: 64 rows of
// 32 cells of 6 bytes behind the pattern header.
inline constexpr int kPatternBufSize = kPatternHeaderSize + kPatternRows * kMaxChannels * 6;

// Per XM channel.
extern uint8_t chNote[kMaxChannels];
// The MIDI channel of the note held, to match its note-off; 0xFF once released.
extern uint8_t chMidiChannel[kMaxChannels];
// The cell pending in the channel: the note's velocity while its note cell
// is not yet written, 0 after a release whose key-off is not yet written,
// kCellWritten once the cell is written.
extern uint8_t chVelocity[kMaxChannels];
// The pending note's delay, in ticks of the tracker speed last written.
extern uint8_t chDelay[kMaxChannels];
// Per MIDI channel: the program last set there.
extern uint8_t programOf[kMidiChannels];

// The pattern being filled.
extern uint8_t* patternBuf;
extern uint16_t patternPos;
extern profile::Int patternCount;
extern profile::Int patternRow;

// The dialogue's answers.
extern profile::Int rowsPerQuarter;
extern profile::Int transpose;

// Tempo.
extern uint32_t tempoUs;
extern uint8_t tempoChanged;
extern uint8_t speed;

extern profile::Int channelCount;

// The driver's start tick of the next pattern row.
extern uint32_t rowTime;

// Frees every XM channel and forgets the MIDI channels that held them.
void clearNotes();

// MIDI ticks per pattern row for a file of this division.
inline profile::TicksPerRow ticksPerRow(uint16_t division) {
    return static_cast<profile::TicksPerRow>(division / rowsPerQuarter);
}
