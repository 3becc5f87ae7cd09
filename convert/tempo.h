// Tempo cells: the MIDI tempo as an XM speed and BPM, written as two F
// effects at the start of a row.
#pragma once

#include <cstdint>

enum class tempoOutcome {
    fits,        // speed 1..31 and BPM 32..254
    tooSlow,     // the speed would be above 31
    outOfRange,  // the BPM would be 31 or less, or exactly 255
};

struct xmTempo {
    tempoOutcome outcome;
    uint8_t speed;  // meaningful unless tooSlow
    uint8_t bpm;    // meaningful unless tooSlow
};

// The speed and BPM for a tempo in microseconds per quarter note at the given
// rows per quarter note: the largest speed whose BPM stays within 255.
xmTempo xmTempoFor(uint32_t microsecondsPerQuarter, int rowsPerQuarter);

// Appends the set-speed cell of channel 0 and the set-BPM cell of channel 1
// for tempoUs, keeping whatever note or key-off those channels have pending;
// clears tempoChanged and sets speed. Ends the run when the tempo does not fit.
void writeTempoCells();
