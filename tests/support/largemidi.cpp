#include "support/largemidi.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kProgram = 0xC0;

struct timedEvent {
    uint32_t tick;
    bytes message;  // status and data bytes, or a whole meta or sysex event
};

bytes noteOnMessage(uint8_t channel, uint8_t note, uint8_t velocity) {
    return {static_cast<uint8_t>(kNoteOn | channel), note, velocity};
}

bytes noteOffMessage(uint8_t channel, uint8_t note) {
    return {static_cast<uint8_t>(kNoteOff | channel), note, 64};
}

bytes tempoMessage(uint32_t microsecondsPerQuarter) {
    return {0xFF, 0x51, 0x03, static_cast<uint8_t>(microsecondsPerQuarter >> 16),
            static_cast<uint8_t>(microsecondsPerQuarter >> 8),
            static_cast<uint8_t>(microsecondsPerQuarter)};
}

// The events in time order (events of one tick in the order given), with
// delta times. In running status a channel message whose status equals the
// last channel status leaves it out; meta events and sysex keep it.
track toTrack(std::vector<timedEvent> events, bool runningStatus = false) {
    std::stable_sort(events.begin(), events.end(),
                     [](const timedEvent& a, const timedEvent& b) { return a.tick < b.tick; });
    // One body, handed over at once: appending event by event copies it each time.
    bytes body;
    uint32_t now = 0;
    uint8_t status = 0;
    for (const timedEvent& e : events) {
        bytes delta = varLen(e.tick - now);
        body.insert(body.end(), delta.begin(), delta.end());
        bool channelMessage = e.message[0] < 0xF0;
        bool omitStatus = runningStatus && channelMessage && e.message[0] == status;
        if (channelMessage) status = e.message[0];
        body.insert(body.end(), e.message.begin() + (omitStatus ? 1 : 0), e.message.end());
        now = e.tick;
    }
    return track().raw(body);
}

void addNote(std::vector<timedEvent>& events, uint32_t on, uint32_t length, uint8_t channel,
             uint8_t note) {
    events.push_back({on, noteOnMessage(channel, note, 100)});
    events.push_back({on + length, noteOffMessage(channel, note)});
}

uint8_t pitch(int voice, int step) {
    return static_cast<uint8_t>(36 + (voice * 7 + step * 5) % 60);
}

}  // namespace

bytes manyTrackSong(int tracks, int notesPerTrack) {
    const uint32_t gap = kLargeTicksPerRow / 2;
    std::vector<track> song;
    for (int t = 0; t < tracks; ++t) {
        std::vector<timedEvent> events;
        uint8_t channel = static_cast<uint8_t>(t % 16);
        events.push_back({0, {static_cast<uint8_t>(kProgram | channel), static_cast<uint8_t>(t)}});
        for (int k = 0; k < notesPerTrack; ++k) {
            uint32_t on = static_cast<uint32_t>(k * tracks + t) * gap;
            addNote(events, on, 15 * gap, channel, pitch(t, k));
        }
        song.push_back(toTrack(events));
    }
    return smf(1, kLargeDivision, song);
}

bytes tempoChangeSong(int changes, int rowsApart) {
    // Tempos that the XM speed and BPM express at kLargeRows rows per quarter.
    const uint32_t tempos[] = {500000, 600000, 480000, 2117647, 400000, 750000, 1000000};
    const uint32_t span = static_cast<uint32_t>(rowsApart) * kLargeTicksPerRow;
    std::vector<timedEvent> conductor;
    std::vector<timedEvent> voices;
    for (int i = 0; i < changes; ++i) {
        uint32_t at = static_cast<uint32_t>(i) * span;
        conductor.push_back({at, tempoMessage(tempos[i % 7])});
        // One note on the row of the change, one off the row's grid.
        addNote(voices, at, span / 2, 0, pitch(0, i));
        addNote(voices, at + kLargeTicksPerRow / 3, span / 2, 1, pitch(1, i));
    }
    return smf(1, kLargeDivision, {toTrack(conductor), toTrack(voices)});
}

bytes heldNotesSong(int held, int repeats) {
    const uint32_t length = 4 * kLargeTicksPerRow;
    std::vector<track> song;
    for (int n = 0; n < held; ++n) {
        std::vector<timedEvent> events;
        for (int r = 0; r < repeats; ++r) {
            uint8_t channel = static_cast<uint8_t>((n + r) % 16);
            addNote(events, static_cast<uint32_t>(r) * 2 * length, length, channel, pitch(n, r));
        }
        song.push_back(toTrack(events));
    }
    return smf(1, kLargeDivision, song);
}

bytes fullestSong(int rows) {
    const uint32_t middle = kLargeTicksPerRow / 2;
    std::vector<track> song;
    for (int n = 0; n < 32; ++n) {
        std::vector<timedEvent> events;
        if (n == 0) events.push_back({0, tempoMessage(500000)});
        for (int r = 0; r < rows; ++r) {
            uint32_t on = static_cast<uint32_t>(r) * kLargeTicksPerRow + middle;
            addNote(events, on, kLargeTicksPerRow - 1, static_cast<uint8_t>(n % 16), pitch(n, r));
        }
        song.push_back(toTrack(events));
    }
    return smf(1, kLargeDivision, song);
}

bytes runningStatusSong(int notes) {
    std::vector<timedEvent> events;
    const bytes text = {0xFF, 0x01, 0x04, 'n', 'o', 't', 'e'};
    const bytes sysex = {0xF0, 0x03, 0x7E, 0x09, 0xF7};
    for (int k = 0; k < notes; ++k) {
        uint32_t on = static_cast<uint32_t>(k) * kLargeTicksPerRow;
        uint8_t note = pitch(0, k);
        events.push_back({on, noteOnMessage(0, note, 90)});
        if (k % 3 == 0) events.push_back({on, text});
        if (k % 5 == 0) events.push_back({on, sysex});
        // A note-on of velocity 0 is the note-off that running status allows.
        events.push_back({on + kLargeTicksPerRow / 2, noteOnMessage(0, note, 0)});
    }
    return smf(0, kLargeDivision, {toTrack(events, true)});
}

bytes songOfRows(int rows) {
    const uint32_t last = static_cast<uint32_t>(rows - 1) * kLargeTicksPerRow + 1;
    std::vector<timedEvent> events = {{0, tempoMessage(kFastTempo)}};
    for (uint32_t on = 0; on + 16 * kLargeTicksPerRow < last; on += 16 * kLargeTicksPerRow) {
        addNote(events, on, 8 * kLargeTicksPerRow, 0, pitch(0, static_cast<int>(on)));
    }
    addNote(events, last - 1, 1, 1, 60);
    return smf(0, kLargeDivision, {toTrack(events)});
}

bytes denseSong(int events) {
    // 128 tracks, each striking a note every 4 rows for half a row; the
    // tracks start 3 ticks apart, so at most 21 notes sound at once.
    const int tracks = 128;
    const uint32_t period = 4 * kLargeTicksPerRow;
    const int notesPerTrack = events / (2 * tracks);
    std::vector<track> song;
    for (int t = 0; t < tracks; ++t) {
        std::vector<timedEvent> list;
        if (t == 0) list.push_back({0, tempoMessage(kFastTempo)});
        uint8_t channel = static_cast<uint8_t>(t % 16);
        for (int k = 0; k < notesPerTrack; ++k) {
            uint32_t on = static_cast<uint32_t>(t) * 3 + static_cast<uint32_t>(k) * period;
            list.push_back({on, noteOnMessage(channel, pitch(t, k), 100)});
            list.push_back({on + kLargeTicksPerRow / 2, noteOnMessage(channel, pitch(t, k), 0)});
        }
        song.push_back(toTrack(list, true));
    }
    return smf(1, kLargeDivision, song);
}
