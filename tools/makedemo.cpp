// Writes Sonafex's demo song, a Standard MIDI File of its own making: twenty
// bars of C, Am, F, G in eight tracks, about forty seconds long, with program
// changes, tempo changes, swung and overlapping notes.
//   makedemo FILE
#include <algorithm>
#include <cstdio>
#include <vector>

#include "tools/files.h"
#include "tools/midibytes.h"

namespace {

constexpr uint32_t kQuarter = 96;
constexpr uint32_t kEighth = kQuarter / 2;
constexpr uint32_t kBar = 4 * kQuarter;
constexpr int kBars = 20;
// The last chord is let go a beat before the song's last pattern ends, so
// that its key-offs stand in that pattern and every player stops the notes.
constexpr uint32_t kLastChord = kBar - kQuarter;

// General MIDI programs, each from a family of its own in smpalias.dat.
enum program : uint8_t {
    kPiano = 0,
    kBells = 14,
    kOrgan = 16,
    kGuitar = 25,
    kBass = 33,
    kStrings = 48,
    kSquareLead = 80,
    kWarmPad = 89,
    kSynthDrum = 118,
};

// General MIDI drum keys.
enum drumKey : uint8_t {
    kKick = 36,
    kSnare = 38,
    kLowTom = 41,
    kHat = 42,
    kMidTom = 45,
    kHighTom = 48,
    kCrash = 49,
};

struct chord {
    uint8_t root;      // in the bass's octave
    uint8_t tones[3];  // around middle C
};
constexpr chord kProgression[] = {
    {36, {60, 64, 67}},  // C
    {33, {57, 60, 64}},  // Am
    {29, {57, 60, 65}},  // F
    {31, {55, 59, 62}},  // G
};

const chord& chordOf(int bar) {
    return kProgression[bar % 4];
}

uint32_t barStart(int bar) {
    return static_cast<uint32_t>(bar) * kBar;
}

// One track: its events by absolute time, put in order when it is written.
class part {
public:
    explicit part(uint8_t channel) : channel(channel) {}

    void note(uint32_t start, uint32_t length, uint8_t key, uint8_t velocity) {
        events.push_back({start, kOn, key, velocity, 0});
        events.push_back({start + length, kOff, key, 0, 0});
    }
    void program(uint32_t at, uint8_t number) { events.push_back({at, kControl, number, 0, 0}); }
    void tempo(uint32_t at, uint32_t beatsPerMinute) {
        events.push_back({at, kTempo, 0, 0, 60000000 / beatsPerMinute});
    }

    track toTrack() const {
        std::vector<event> sorted = events;
        // At one tick a note ends before the next begins on its key.
        std::stable_sort(sorted.begin(), sorted.end(), [](const event& a, const event& b) {
            return a.time != b.time ? a.time < b.time : a.kind < b.kind;
        });
        track t;
        uint32_t last = 0;
        for (const event& e : sorted) {
            uint32_t delta = e.time - last;
            last = e.time;
            switch (e.kind) {
            case kOff: t.noteOff(delta, channel, e.key); break;
            case kControl: t.program(delta, channel, e.key); break;
            case kTempo: t.tempo(delta, e.microseconds); break;
            case kOn: t.noteOn(delta, channel, e.key, e.velocity); break;
            }
        }
        return t;
    }

private:
    enum eventKind { kOff, kControl, kTempo, kOn };
    struct event {
        uint32_t time;
        eventKind kind;
        uint8_t key;  // or the program
        uint8_t velocity;
        uint32_t microseconds;
    };
    uint8_t channel;
    std::vector<event> events;
};

// Steady at first, faster in the bridge, slowing to the end.
part conductor() {
    part p(0);
    p.tempo(0, 120);
    p.tempo(barStart(12), 132);
    p.tempo(barStart(16), 108);
    p.tempo(barStart(19), 90);
    return p;
}

// Chords on 1 and 3 in the intro, syncopated after; an organ in the bridge.
part keys() {
    part p(0);
    p.program(0, kPiano);
    p.program(barStart(12), kOrgan);
    p.program(barStart(16), kPiano);
    for (int bar = 0; bar < kBars - 1; ++bar) {
        const uint32_t at = barStart(bar);
        std::vector<std::pair<uint32_t, uint32_t>> hits = {{0, 2 * kQuarter}, {2 * kQuarter + 3, 2 * kQuarter}};
        if (bar >= 4 && bar < 16) {
            hits = {{0, kQuarter + kEighth}, {kQuarter + kEighth, kQuarter + kEighth},
                    {3 * kQuarter, kQuarter}};
        }
        for (auto [offset, length] : hits) {
            for (uint8_t tone : chordOf(bar).tones) {
                p.note(at + offset, length, tone, offset == 0 ? 84 : 70);
            }
        }
    }
    for (uint8_t tone : chordOf(0).tones) {
        p.note(barStart(kBars - 1), kLastChord, tone, 80);
    }
    return p;
}

// Whole-bar chords that overlap the next by an eighth; a pad from the bridge on.
part pads() {
    part p(2);
    p.program(0, kStrings);
    p.program(barStart(12), kWarmPad);
    for (int bar = 0; bar < kBars; ++bar) {
        uint32_t length = bar == kBars - 1 ? kLastChord : kBar + kEighth;
        for (uint8_t tone : chordOf(bar).tones) {
            p.note(barStart(bar), length, static_cast<uint8_t>(tone - 12), 60);
        }
    }
    return p;
}

part bass() {
    part p(1);
    p.program(0, kBass);
    struct step {
        uint32_t eighth, eighths;
        int interval;
    };
    const step pattern[] = {{0, 2, 0}, {3, 1, 12}, {4, 2, 0}, {6, 1, 7}, {7, 1, 12}};
    for (int bar = 4; bar < kBars - 1; ++bar) {
        for (const step& s : pattern) {
            p.note(barStart(bar) + s.eighth * kEighth, s.eighths * kEighth - 6,
                   static_cast<uint8_t>(chordOf(bar).root + s.interval), 100);
        }
    }
    p.note(barStart(kBars - 1), kLastChord, chordOf(0).root, 100);
    return p;
}

// Four bars of melody, in eighths: start, length, key.
struct melodyNote {
    uint32_t eighth, eighths;
    uint8_t key;
};
const std::vector<melodyNote> kTheme = {
    {0, 2, 76},  {2, 2, 79},  {4, 3, 76},  {7, 1, 74},   // C
    {8, 2, 72},  {10, 2, 76}, {12, 4, 69},               // Am
    {16, 2, 69}, {18, 1, 72}, {19, 1, 74}, {20, 2, 77}, {22, 2, 76},  // F
    {24, 3, 74}, {27, 1, 72}, {28, 4, 71},               // G
};
const std::vector<melodyNote> kAnswer = {
    {0, 2, 79},  {2, 2, 76},  {4, 2, 79},  {6, 2, 84},   // C
    {8, 4, 81},  {12, 2, 79}, {14, 2, 76},               // Am
    {16, 2, 77}, {18, 2, 76}, {20, 2, 74}, {22, 2, 72},  // F
    {24, 4, 74}, {28, 2, 79}, {30, 2, 71},               // G
};

// Legato, each note held a little into the next; swung eighths delay the
// off-beats by a third of an eighth.
void phrase(part& p, int bar, const std::vector<melodyNote>& notes, bool swing) {
    for (const melodyNote& n : notes) {
        uint32_t late = swing && n.eighth % 2 ? kEighth / 3 : 0;
        p.note(barStart(bar) + n.eighth * kEighth + late, n.eighths * kEighth + 8, n.key,
               n.eighth % 2 ? 84 : 100);
    }
}

part lead() {
    part p(3);
    p.program(0, kSquareLead);
    phrase(p, 4, kTheme, false);
    phrase(p, 8, kAnswer, false);
    phrase(p, 12, kTheme, true);
    return p;
}

// Eighth-note arpeggios that ring on under the next notes.
part arpeggio(uint8_t channel, uint8_t number, int from, int to, int octave, uint32_t ring) {
    part p(channel);
    p.program(0, number);
    const int order[] = {0, 1, 2, 3, 2, 1, 0, 1};
    for (int bar = from; bar < to; ++bar) {
        const chord& c = chordOf(bar);
        for (int i = 0; i < 8; ++i) {
            int key = order[i] == 3 ? c.tones[0] + 12 : c.tones[order[i]];
            p.note(barStart(bar) + i * kEighth, ring, static_cast<uint8_t>(key + octave), 76);
        }
    }
    return p;
}

part drums() {
    part p(9);
    p.program(0, kSynthDrum);
    for (int bar = 4; bar < kBars - 1; ++bar) {
        const uint32_t at = barStart(bar);
        for (uint32_t eighth = 0; eighth < 8; ++eighth) {
            p.note(at + eighth * kEighth, kEighth - 4, kHat, eighth % 2 ? 64 : 84);
        }
        p.note(at, kQuarter, bar % 4 == 0 && bar > 4 ? kCrash : kKick, 110);
        p.note(at + 2 * kQuarter, kQuarter, kKick, 104);
        p.note(at + kQuarter, kQuarter, kSnare, 100);
        bool fill = bar % 4 == 3;
        if (!fill) {
            p.note(at + 3 * kQuarter, kQuarter, kSnare, 100);
            continue;
        }
        const uint8_t toms[] = {kHighTom, kMidTom, kMidTom, kLowTom};
        for (uint32_t i = 0; i < 4; ++i) {
            p.note(at + 3 * kQuarter + i * kQuarter / 4, kQuarter / 4, toms[i], 96);
        }
    }
    p.note(barStart(kBars - 1), kLastChord, kCrash, 110);
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: makedemo FILE\n");
        return 1;
    }
    const std::vector<part> parts = {
        conductor(), keys(), pads(), bass(), lead(),
        arpeggio(4, kGuitar, 12, 16, 0, 3 * kEighth),
        arpeggio(5, kBells, 16, 19, 12, 4 * kEighth),
        drums(),
    };
    std::vector<track> tracks;
    for (const part& p : parts) {
        tracks.push_back(p.toTrack());
    }
    return saveFile(argv[1], smf(1, kQuarter, tracks)) ? 0 : 1;
}
