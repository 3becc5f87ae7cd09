/*
 * Flattens a MIDI file into a list of events that tests can compare and print: readBytes parses it
 * from memory, then mergeAll keeps copying the earliest track's current event and advancing that
 * track.
 */
#include "support/midimerge.h"

#include <gtest/gtest.h>

bool mergedEvent::operator==(const mergedEvent& other) const {
    return track == other.track && time == other.time && command == other.command &&
           channel == other.channel && param1 == other.param1 && param2 == other.param2;
}

std::ostream& operator<<(std::ostream& os, const mergedEvent& e) {
    // Without the int casts the uint8_t fields would print as raw characters.
    return os << "{track " << e.track << ", time " << e.time << ", command " << int(e.command)
              << ", channel " << int(e.channel) << ", " << int(e.param1) << ", " << int(e.param2)
              << "}";
}

mergedEvent eventOf(int index, midiTrack& t, const midiEvent& e) {
    uint8_t second = e.command == 0xC0 ? 0 : e.param2;
    return {index, t.time(), e.command, e.channel, e.param1, second};
}

void readBytes(midiFile& file, const bytes& content) {
    midiMemorySource source(content.data(), content.size());
    file.read(source);
}

FILE* standardFileOf(const bytes& content) {
    FILE* f = std::tmpfile();
    // The caller must fclose the result, which also deletes the file.
    if (f != nullptr) {
        std::fwrite(content.data(), 1, content.size(), f);
        std::rewind(f);
    }
    return f;
}

std::vector<mergedEvent> mergeAll(midiFile& file) {
    std::vector<mergedEvent> out;
    while (!file.allTracksDone()) {
        int i = file.earliestTrack();
        midiTrack* t = file.track(i);
        if (t == nullptr || t->currentEvent() == nullptr) {
            ADD_FAILURE() << "the merge named track " << i;
            break;
        }
        // Copied before nextEvent, because eventOf reads the time from the track's present
        // position.
        out.push_back(eventOf(i, *t, *t->currentEvent()));
        t->nextEvent();
    }
    return out;
}
