#include "tools/xi.h"

#include <cmath>

namespace xi {

namespace {

constexpr char kSignature[] = "Extended Instrument: ";
constexpr char kTracker[] = "Sonafex makesamples";
constexpr uint16_t kVersion = 0x0102;
constexpr size_t kNameSize = 22;
constexpr size_t kTrackerSize = 20;
constexpr size_t kReservedSize = 22;
constexpr uint8_t kEnvelopeOn = 1, kEnvelopeSustain = 2;
constexpr uint8_t kForwardLoop = 1, kSixteenBit = 0x10;
// The converter writes MIDI note 60 as C-4, which plays a sample at this
// rate when its relative note and finetune are 0.
constexpr double kMiddleCRate = 8363.0;

class writer {
public:
    std::vector<uint8_t> out;

    void byte(uint8_t v) { out.push_back(v); }
    void word(uint16_t v) {
        byte(static_cast<uint8_t>(v));
        byte(static_cast<uint8_t>(v >> 8));
    }
    void dword(uint32_t v) {
        word(static_cast<uint16_t>(v));
        word(static_cast<uint16_t>(v >> 16));
    }
    // Text cut or filled with `fill` to exactly size bytes.
    void text(const std::string& s, size_t size, char fill) {
        for (size_t i = 0; i < size; ++i) {
            byte(static_cast<uint8_t>(i < s.size() ? s[i] : fill));
        }
    }
    void zeros(size_t n) { out.insert(out.end(), n, 0); }
};

void envelope(writer& w, const std::vector<envelopePoint>& points) {
    for (int i = 0; i < kEnvelopePoints; ++i) {
        envelopePoint p = i < static_cast<int>(points.size()) ? points[i] : envelopePoint{0, 0};
        w.word(p.tick);
        w.word(p.value);
    }
}

void settings(writer& w, const instrument& ins) {
    bool on = !ins.volume.empty();
    w.byte(static_cast<uint8_t>(ins.volume.size()));  // volume points
    w.byte(0);                                         // panning points
    w.byte(ins.sustainPoint);                          // volume sustain
    w.byte(0);                                         // volume loop start
    w.byte(0);                                         // volume loop end
    w.zeros(3);                                        // panning sustain, loop start, end
    w.byte(on ? kEnvelopeOn | kEnvelopeSustain : 0);   // volume type
    w.byte(0);                                         // panning type
    w.byte(0);                                         // vibrato type: sine
    w.byte(ins.vibratoSweep);                          // vibrato sweep
    w.byte(ins.vibratoDepth);                          // vibrato depth
    w.byte(ins.vibratoRate);                           // vibrato rate
    w.word(ins.fadeout);                               // volume fadeout
}

void sampleHeader(writer& w, const sample& s) {
    constexpr uint32_t bytesPerValue = 2;
    w.dword(static_cast<uint32_t>(s.data.size()) * bytesPerValue);  // length
    w.dword(s.loopStart * bytesPerValue);                            // loop start
    w.dword(s.loopLength * bytesPerValue);                           // loop length
    w.byte(s.volume);                                                // volume
    w.byte(static_cast<uint8_t>(s.finetune));                        // finetune
    w.byte(static_cast<uint8_t>(s.loopLength ? kForwardLoop | kSixteenBit : kSixteenBit));
    w.byte(s.panning);                                               // panning
    w.byte(static_cast<uint8_t>(s.relativeNote));                    // relative note
    w.byte(0);                                                       // reserved
    w.text(s.name, kNameSize, '\0');                                 // name
}

// Each value as its difference from the one before, the first from 0.
void deltaData(writer& w, const std::vector<int16_t>& data) {
    uint16_t previous = 0;
    for (int16_t v : data) {
        uint16_t value = static_cast<uint16_t>(v);
        w.word(static_cast<uint16_t>(value - previous));
        previous = value;
    }
}

}  // namespace

std::vector<uint8_t> fileBytes(const instrument& ins) {
    writer w;
    w.text(kSignature, sizeof kSignature - 1, ' ');
    w.text(ins.name, kNameSize, ' ');
    w.byte(0x1A);
    w.text(kTracker, kTrackerSize, ' ');
    w.word(kVersion);
    w.out.insert(w.out.end(), ins.keymap.begin(), ins.keymap.end());
    envelope(w, ins.volume);
    envelope(w, {});
    settings(w, ins);
    w.zeros(kReservedSize);
    w.word(static_cast<uint16_t>(ins.samples.size()));
    for (const sample& s : ins.samples) {
        sampleHeader(w, s);
    }
    for (const sample& s : ins.samples) {
        deltaData(w, s.data);
    }
    return w.out;
}

double noteFrequency(double midiNote) {
    return 440.0 * std::pow(2.0, (midiNote - 69.0) / 12.0);
}

bool tune(sample& s, double sampleRate, double fundamental) {
    // The rate that makes the sample sound at middle C, in semitones above
    // the rate that C-4 plays at.
    double middleCRate = sampleRate * noteFrequency(60) / fundamental;
    double semitones = 12.0 * std::log2(middleCRate / kMiddleCRate);
    double note = std::floor(semitones + 0.5);
    if (note < -96 || note > 95) {
        return false;
    }
    s.relativeNote = static_cast<int8_t>(note);
    // Players, FastTracker 2 first, look the finetune up in sixteenths of a
    // semitone and drop its low three bits.
    s.finetune = static_cast<int8_t>(8 * std::lround((semitones - note) * 16.0));
    return true;
}

}  // namespace xi
