// Reading a whole MIDI file from bytes, and walking its tracks merged in
// time order the way the conversion passes do.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <vector>

#include "midi/midi.h"
#include "tools/midibytes.h"

struct mergedEvent {
    int track;
    uint32_t time;
    uint8_t command;
    uint8_t channel;
    uint8_t param1;
    uint8_t param2;  // 0 for a program change, which has no second byte
    bool operator==(const mergedEvent& other) const;
};

std::ostream& operator<<(std::ostream& os, const mergedEvent& e);

// The event e of track t (number index) as the merge hands it out.
mergedEvent eventOf(int index, midiTrack& t, const midiEvent& e);

// Reads MIDI bytes into file, as the driver reads the input file.
void readBytes(midiFile& file, const bytes& content);
// A temporary standard file that holds content, standing at its start;
// nullptr when none can be made.
FILE* standardFileOf(const bytes& content);

// Every event that the merge hands out, until every track is done; a merge
// that names no track while one is unfinished fails the test.
std::vector<mergedEvent> mergeAll(midiFile& file);
