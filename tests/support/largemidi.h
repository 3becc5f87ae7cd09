// Standard MIDI Files far larger than hand-written fixtures: for the tests
// of large inputs, the fuzz corpus and the benchmarks. Every song is made
// for kLargeRows rows per quarter note at kLargeDivision ticks per quarter
// note, so one row spans kLargeTicksPerRow ticks.
#pragma once

#include "tools/midibytes.h"

inline constexpr uint16_t kLargeDivision = 960;
inline constexpr int kLargeRows = 8;
inline constexpr uint32_t kLargeTicksPerRow = kLargeDivision / kLargeRows;
// The tempo that gives speed 1 and BPM 250 at kLargeRows: the shortest rows,
// so that long songs play quickly.
inline constexpr uint32_t kFastTempo = 80000;

// `tracks` tracks of `notesPerTrack` notes each, spread over the 16 MIDI
// channels and interleaved so that at most 16 notes sound at once.
bytes manyTrackSong(int tracks, int notesPerTrack);
// A melody of two voices with a tempo change every `rowsApart` rows.
bytes tempoChangeSong(int changes, int rowsApart);
// `held` notes, one on each of `held` tracks, struck together and held,
// `repeats` times over; each repeat moves every note to the next MIDI channel.
bytes heldNotesSong(int held, int repeats);
// Every channel message after a track's first in running status (note-offs
// as note-ons of velocity 0), carried across skipped meta events and sysex.
bytes runningStatusSong(int notes);
// 32 notes struck in the middle of every one of `rows` rows, each let go
// just before the next: from the second row on every cell of every row is a
// note with a delay, the largest pattern a module of 32 channels can hold.
bytes fullestSong(int rows);
// A song whose last event lies just inside row `rows` (counted from 1): the
// second pass writes exactly that many rows, and the song begins
// ceil(rows / 64) + 1 patterns.
bytes songOfRows(int rows);
// About `events` note events over 128 tracks, in running status, dense
// enough that the song stays within 256 patterns.
bytes denseSong(int events);
