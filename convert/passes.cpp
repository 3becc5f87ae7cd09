/*
 * Walks the song's events in time order and keeps the channel tables, programs and tempo in step
 * with them. Pass 1 finds how many channels the held notes need; pass 2 replays the same events
 * and writes rows. Both work on the same globals, so the tracks, the notes and rowTime must be
 * reset in between, as startPass2 does. Pass 2 returns with the last events' row still unwritten,
 * and finishModule carries on from there.
 */
#include "convert/passes.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "convert/project.h"
#include "convert/state.h"
#include "convert/xmwriter.h"
#include "midi/midi.h"

namespace {

constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kProgramChange = 0xC0;
constexpr uint8_t kTempo = 0x51;
constexpr uint8_t kReleased = 0xFF;  // chMidiChannel after a note-off
constexpr uint8_t kMaxVelocity = 127;

// A condition the converter's own arithmetic or the reader's rules exclude.
[[noreturn]] void failConsistency(const char* message) {
    std::cout << message << std::flush;
    std::abort();
}

[[noreturn]] void failNoFreeChannel() {
    std::cout << "Error #92: This error should not occur. Please contact the author\n"
              << "at " << kMaintainerEmail << " and specify the MIDI file causing the\n"
              << "error, and the parameters you used.\n";
    std::exit(1);
}

// Moves rowTime to the first row that begins at or after tick time, writing
// (pass 2) every row that begins before it. Pass 1 writes none, so it steps
// there at once: a damaged file's far-off event costs no time.
void advanceRows(uint32_t time, uint32_t rowTicks, int pass, FILE* out) {
    if (pass == 1) {
        if (rowTime < time) {
            // Rounds up to a whole row: from rowTime 0 with 12 ticks per row, time 25 gives 36 /
            // 12 * 12 = 36.
            rowTime += (time - rowTime + rowTicks - 1) / rowTicks * rowTicks;
        }
        return;
    }
    // An event exactly at rowTime does not write that row yet, so other events at the same tick
    // still reach it.
    while (rowTime < time) {
        writeRow(out);
        rowTime += rowTicks;
    }
}

// A velocity carries seven bits; a damaged file's larger one is the loudest,
// and never one of the marks that the pending state keeps beside velocities.
void noteOn(const midiEvent& event, uint32_t time, uint16_t division, int pass) {
    int c = allocChannel(pass);
    chNote[c] = event.param1;
    chMidiChannel[c] = event.channel;
    chVelocity[c] = std::min<uint8_t>(event.param2, kMaxVelocity);
    chDelay[c] = noteDelay(time, division);
}

// The lowest XM channel holding this note on this MIDI channel, or -1.
int heldChannel(uint8_t note, uint8_t midiChannel) {
    // The same note struck twice holds two channels, and one note-off releases just the first of
    // them.
    for (int c = 0; c < channelCount; ++c) {
        if (chNote[c] == note && chMidiChannel[c] == midiChannel) {
            return c;
        }
    }
    return -1;
}

void noteOff(const midiEvent& event, int track, int pass) {
    int c = heldChannel(event.param1, event.channel);
    if (c >= 0) {
        // With kNoNote beside it, this pending state makes putCell write a key-off. The channel is
        // free at once, so a later note-on in the same row can take it and replace the key-off.
        chVelocity[c] = 0;
        chNote[c] = kNoNote;
        chMidiChannel[c] = kReleased;
    } else if (pass == 1) {
        // Pass 2 meets the same events, so the warning is left to pass 1.
        std::cout << "Warning on Note " << unsigned{event.param1} << ", Channel "
                  << unsigned{event.channel} << ", Track " << track << ", Time " << rowTime
                  << std::endl;
    }
}

void handleEvent(const midiEvent& event, int track, uint32_t time, uint16_t division, int pass) {
    switch (event.command) {
    case kNoteOn:
        noteOn(event, time, division, pass);
        break;
    case kNoteOff:
        noteOff(event, track, pass);
        break;
    case kProgramChange:
        programOf[event.channel] = event.param1;
        break;
    case kTempo:
        // A tempo event has its middle byte in channel: 07, A1, 20 hex make 500000 microseconds
        // per quarter note.
        tempoUs = uint32_t{event.param1} << 16 | uint32_t{event.channel} << 8 | event.param2;
        tempoChanged = 1;
        break;
    default:
        failConsistency("Unknown command.\n");
    }
}

}  // namespace

void refuseChannelLimit() {
    std::cout << "The FastTracker XM format only allows up to 32 channels, but the specified"
              << std::endl
              << "MIDI file uses more than that. This MIDI file cannot be converted into"
              << std::endl
              << "XM format. This is a limitation in the XM format, not in Sonafex." << std::endl;
    std::exit(1);
}

int allocChannel(int pass) {
    for (int c = 0; c < channelCount; ++c) {
        if (chNote[c] == kNoNote) {
            return c;
        }
    }
    // Pass 1 has already made room for the most notes held at once, so pass 2 should find a free
    // channel.
    if (pass != 1) {
        failNoFreeChannel();
    }
    if (channelCount == kMaxChannels) {
        refuseChannelLimit();
    }
    return channelCount++;
}

uint8_t noteDelay(uint32_t time, uint16_t division) {
    // rowTime is at or after time here, so the unsigned difference wraps and adding a row's ticks
    // brings it back. With division 96, 8 rows per quarter, 12 ticks per row and speed 6, an event
    // 6 ticks before rowTime has offset 6 and delay 6 * 6 * 8 / 96 = 3.
    uint32_t offset = time - rowTime + static_cast<uint32_t>(ticksPerRow(division));
    uint32_t product = speed * offset * static_cast<uint32_t>(rowsPerQuarter);
    auto delay = static_cast<uint8_t>(product / division);
    // An event exactly on rowTime has a full row as its offset: 12 ticks in that example give 6,
    // which becomes 5, the row's last tick.
    if (delay == speed && delay != 0) {
        delay = static_cast<uint8_t>(speed - 1);
    }
    if (delay >= speed && delay != 0) {
        failConsistency("Error in delay calculation!\n");
    }
    return delay;
}

void runPass(midiFile& midi, int pass, FILE* out) {
    if (pass == 1) {
        std::cout << "Processing MIDI file - Pass 1...\n";
    }
    uint16_t division = midi.getHeader().division();
    auto rowTicks = static_cast<uint32_t>(ticksPerRow(division));
    // advanceRows divides by rowTicks in pass 1 and steps by it in pass 2.
    if (rowTicks == 0) {
        failConsistency("Internal error: rows of no ticks.\n");
    }
    while (!midi.allTracksDone()) {
        int index = midi.earliestTrack();
        if (index < 0) {
            failConsistency("Internal error: no track holds the next event.\n");
        }
        midiTrack& track = *midi.track(index);
        uint32_t time = track.time();
        // Must run before handleEvent: earlier rows need the tables as they were before this
        // event, and noteDelay needs the new rowTime.
        advanceRows(time, rowTicks, pass, out);
        handleEvent(*track.currentEvent(), index, time, division, pass);
        track.nextEvent();
    }
}
