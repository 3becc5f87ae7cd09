// The MIDI reader on any bytes: read from memory, every merged event walked
// to the end, rewound and walked again, and the fault check.
#include <cstddef>
#include <cstdint>

#include "fuzz/child.h"
#include "midi/midi.h"
#include "platform/profile.h"

namespace {

// Every field read lands here, so that no read is optimised away.
volatile unsigned sink;

// Steps through the merge as the passes do, reading every field of every event.
unsigned walk(midiFile& file) {
    unsigned sum = 0;
    while (!file.allTracksDone()) {
        int index = file.earliestTrack();
        if (index < 0) break;
        midiTrack* track = file.track(index);
        midiEvent* event = track->currentEvent();
        sum += track->time() + event->command + event->channel + event->param1 + event->param2;
        track->nextEvent();
    }
    return sum;
}

int readAndWalk(const uint8_t* data, size_t size) {
    midiMemorySource source(data, size);
    midiFile file;
    file.read(source);
    midiHeader& header = file.getHeader();
    unsigned sum = static_cast<unsigned>(header.format() + header.numTracks() + header.division());
    sum += walk(file);
    file.rewind();
    sum += walk(file);
    sum += static_cast<unsigned>(file.fault());
    sum += walk(file);
    sink = sum;
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The 16-bit build's reader ends the process on chunks no real-mode
    // allocation holds; the 32-bit one never ends it.
    if constexpr (profile::kEmptyAllocFails) {
        runInChild([=] { return readAndWalk(data, size); });
    } else {
        readAndWalk(data, size);
    }
    return 0;
}
