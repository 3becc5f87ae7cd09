// The MIDI reader on any bytes: read from memory, the fault check, and every
// merged event walked to the end, rewound and walked again. A file that the
// converter accepts (a valid format, no fault) must walk to its end with an
// event on every track the merge chooses.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/child.h"
#include "midi/midi.h"
#include "platform/profile.h"

namespace {

// Every field read lands here, so that no read is optimised away.
volatile unsigned sink;

// Steps through the merge as the passes do; false when it meets what only a
// refused file may hold: no track to choose, or a chosen track without event.
bool walk(midiFile& file) {
    while (!file.allTracksDone()) {
        int index = file.earliestTrack();
        if (index < 0) return false;
        midiTrack* track = file.track(index);
        midiEvent* event = track->currentEvent();
        if (!event) return false;
        sink = track->time() + event->command + event->channel + event->param1 + event->param2;
        track->nextEvent();
    }
    return true;
}

int readAndWalk(const uint8_t* data, size_t size) {
    midiMemorySource source(data, size);
    midiFile file;
    file.read(source);
    midiHeader& header = file.getHeader();
    sink = static_cast<unsigned>(header.format() + header.numTracks() + header.division());
    bool refused = header.format() < 0 || file.fault() != midiFault::none;
    bool walked = walk(file);
    file.rewind();
    walked = walk(file) && walked;
    if (!walked && !refused) {
        std::fputs("fuzz: an accepted MIDI file does not walk to its end\n", stderr);
        std::abort();
    }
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
