#include "tools/timbres.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace timbres {

namespace {

constexpr double kRate = 22050.0;
constexpr double kTwoPi = 6.283185307179586;
// A period of 84 values: 262.5 Hz, a little above middle C, which the
// sample's relative note and finetune then correct.
constexpr size_t kPeriod = 84;
constexpr double kFundamental = kRate / kPeriod;

using wave = std::vector<double>;

size_t valuesIn(double seconds) {
    return static_cast<size_t>(seconds * kRate);
}

// The same pseudo-random values in -1..1 at every run.
class noise {
public:
    explicit noise(uint32_t seed) : state(seed) {}
    double next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }

private:
    uint32_t state;
};

// One sine of an additive tone. Its amplitude falls from `amplitude` to
// `amplitude * floor` at `decay` per second.
struct partial {
    double frequency;
    double amplitude;
    double decay = 0.0;
    double floor = 0.0;
    double phase = 0.0;
};

// With settle above 0 the fall ends exactly at that time, so that what
// follows is a steady tone that a loop can repeat without a seam.
wave additive(const std::vector<partial>& partials, size_t length, double settle = 0.0) {
    wave w(length, 0.0);
    for (const partial& p : partials) {
        double end = settle > 0.0 ? std::exp(-p.decay * settle) : 0.0;
        for (size_t i = 0; i < length; ++i) {
            double t = i / kRate;
            double fall = std::max(0.0, (std::exp(-p.decay * t) - end) / (1.0 - end));
            double level = p.floor + (1.0 - p.floor) * fall;
            w[i] += p.amplitude * level * std::sin(kTwoPi * p.frequency * t + p.phase);
        }
    }
    return w;
}

// Harmonics h = 1, 2, ... of f below `limit` Hz, their amplitudes from `shape`.
template <typename shapeOf>
void addHarmonics(std::vector<partial>& to, double f, double limit, shapeOf shape) {
    for (int h = 1; h * f < limit; ++h) {
        partial p = shape(h);
        p.frequency = h * f;
        if (p.amplitude != 0.0) {
            to.push_back(p);
        }
    }
}

// A sine whose pitch glides from `from` to `to` Hz with time constant
// `glide`, under an exponential decay: a drum's body.
wave drumBody(double from, double to, double glide, double decay, double seconds) {
    wave w(valuesIn(seconds));
    for (size_t i = 0; i < w.size(); ++i) {
        double t = i / kRate;
        double phase = kTwoPi * (to * t + (from - to) * glide * (1.0 - std::exp(-t / glide)));
        w[i] = std::exp(-t / decay) * std::sin(phase);
    }
    return w;
}

void fadeOut(wave& w, double seconds) {
    size_t n = std::min(w.size(), valuesIn(seconds));
    for (size_t i = 0; i < n; ++i) {
        w[w.size() - 1 - i] *= static_cast<double>(i) / n;
    }
}

// Full scale less a little headroom, whatever the synthesis gave.
std::vector<int16_t> toValues(const wave& w) {
    double peak = 1e-9;
    for (double v : w) {
        peak = std::max(peak, std::fabs(v));
    }
    std::vector<int16_t> values(w.size());
    for (size_t i = 0; i < w.size(); ++i) {
        values[i] = static_cast<int16_t>(std::lround(w[i] / peak * 29000.0));
    }
    return values;
}

// The sample of a wave, tuned so that its fundamental plays each note in tune.
xi::sample tuned(const char* name, const wave& w, double fundamental, uint8_t volume) {
    xi::sample s;
    s.name = name;
    s.data = toValues(w);
    s.volume = volume;
    if (!xi::tune(s, kRate, fundamental)) {
        std::fprintf(stderr, "makesamples: %s cannot be tuned\n", name);
        std::exit(1);
    }
    return s;
}

xi::sample looped(const char* name, const wave& w, double fundamental, uint8_t volume,
                  size_t loopStart) {
    xi::sample s = tuned(name, w, fundamental, volume);
    s.loopStart = static_cast<uint32_t>(loopStart);
    s.loopLength = static_cast<uint32_t>(w.size() - loopStart);
    return s;
}

// One sample on every key; the envelope holds at sustainPoint until the key-off.
xi::instrument single(const char* name, xi::sample s, std::vector<xi::envelopePoint> volume,
                      uint8_t sustainPoint) {
    xi::instrument ins;
    ins.name = name;
    ins.volume = std::move(volume);
    ins.sustainPoint = sustainPoint;
    ins.fadeout = 0x200;
    ins.samples.push_back(std::move(s));
    return ins;
}

// A steady tone of whole periods, looped from its first value.
xi::instrument steady(const char* name, const std::vector<partial>& partials, size_t periods,
                      uint8_t volume, std::vector<xi::envelopePoint> envelope, uint8_t sustain) {
    wave w = additive(partials, kPeriod * periods);
    return single(name, looped(name, w, kFundamental, volume, 0), std::move(envelope), sustain);
}

xi::instrument defaultTone() {
    return steady("Sonafex Default",
                  {{kFundamental, 1.0}, {2 * kFundamental, 0.35}, {3 * kFundamental, 0.15},
                   {4 * kFundamental, 0.05}},
                  32, 56, {{0, 64}, {24, 36}, {64, 0}}, 1);
}

xi::instrument piano() {
    // A struck string: the higher overtones die sooner and lie a little sharp.
    std::vector<partial> partials;
    addHarmonics(partials, kFundamental, 4000.0, [](int h) {
        return partial{0.0, (h == 1 ? 1.0 : 0.8) / h, 1.2 + 0.5 * h};
    });
    for (partial& p : partials) {
        double h = p.frequency / kFundamental;
        p.frequency *= std::sqrt(1.0 + 0.0004 * h * h);
    }
    wave w = additive(partials, valuesIn(2.0));
    fadeOut(w, 0.2);
    return single("Sonafex Piano", tuned("Piano", w, kFundamental, 56), {{0, 64}, {12, 0}}, 0);
}

xi::instrument bell() {
    // Frequency modulation an octave above the note at the ratio 2:7, its
    // brightness dying first: the carrier and its sidebands stand at 2, 5,
    // 9, 12, 16, ... times the note, and a slower-dying prime at the note
    // itself gives the bell its pitch.
    const double carrier = 2 * kFundamental, ratio = 3.5;
    wave w(valuesIn(2.5));
    for (size_t i = 0; i < w.size(); ++i) {
        double t = i / kRate;
        double index = 3.5 * std::exp(-2.5 * t);
        double modulator = std::sin(kTwoPi * carrier * ratio * t);
        double strike = std::exp(-1.1 * t) * std::sin(kTwoPi * carrier * t + index * modulator);
        double prime = 0.6 * std::exp(-0.7 * t) * std::sin(kTwoPi * kFundamental * t);
        w[i] = strike + prime;
    }
    fadeOut(w, 0.3);
    return single("Sonafex Bell", tuned("Bell", w, kFundamental, 52), {{0, 64}, {30, 0}}, 0);
}

xi::instrument organ() {
    std::vector<partial> drawbars;
    const double stops[][2] = {{1, 1.0}, {2, 0.7}, {3, 0.5}, {4, 0.35}, {6, 0.25}, {8, 0.2}};
    for (const auto& stop : stops) {
        drawbars.push_back({stop[0] * kFundamental, stop[1]});
    }
    return steady("Sonafex Organ", drawbars, 64, 44, {{0, 64}, {6, 0}}, 0);
}

xi::instrument guitar() {
    // A plucked string: a burst of noise circulating through a delay of
    // one period, softened a little at every pass.
    noise n(7);
    wave w(valuesIn(1.5));
    for (size_t i = 0; i <= kPeriod; ++i) {
        w[i] = n.next();
    }
    for (size_t i = kPeriod + 1; i < w.size(); ++i) {
        w[i] = 0.996 * 0.5 * (w[i - kPeriod] + w[i - kPeriod - 1]);
    }
    fadeOut(w, 0.2);
    // The averaging delays the loop by half a value.
    double fundamental = kRate / (kPeriod + 0.5);
    return single("Sonafex Guitar", tuned("Guitar", w, fundamental, 60), {{0, 64}, {10, 0}}, 0);
}

xi::instrument bass() {
    // A sawtooth an octave below middle C whose brightness settles within
    // half a second; the settled tone loops.
    const size_t period = 2 * kPeriod;
    const double f = kRate / period;
    std::vector<partial> partials;
    addHarmonics(partials, f, 4000.0, [](int h) {
        return partial{0.0, 1.0 / h, 8.0, std::exp(-(h - 1) / 3.0)};
    });
    const size_t loopStart = 66 * period;
    wave w = additive(partials, loopStart + 8 * period, static_cast<double>(loopStart) / kRate);
    return single("Sonafex Bass", looped("Bass", w, f, 60, loopStart), {{0, 64}, {30, 48}, {40, 0}},
                  1);
}

// Detuned voices whose frequencies all complete whole cycles in `seconds`,
// so the whole wave loops without a seam.
wave ensemble(const std::vector<double>& voices, double seconds, double limit, bool oddOnly,
              double brightness) {
    noise phases(11);
    std::vector<partial> partials;
    for (double f : voices) {
        addHarmonics(partials, f, limit, [&](int h) {
            double amplitude = oddOnly ? (h % 2 ? 1.0 / (h * h) : 0.0) : 1.0 / h;
            return partial{0.0, amplitude * std::exp(-h / brightness), 0.0, 0.0,
                           kTwoPi * phases.next()};
        });
    }
    return additive(partials, valuesIn(seconds));
}

xi::instrument strings() {
    wave w = ensemble({262.0, 261.0, 263.0}, 1.0, 7000.0, false, 10.0);
    return single("Sonafex Strings", looped("Strings", w, 262.0, 44, 0),
                  {{0, 0}, {10, 64}, {30, 0}}, 1);
}

xi::instrument pad() {
    wave w = ensemble({262.0, 261.5, 262.5, 524.0, 523.5}, 2.0, 5000.0, true, 20.0);
    return single("Sonafex Pad", looped("Pad", w, 262.0, 44, 0), {{0, 0}, {30, 64}, {80, 0}}, 1);
}

xi::instrument lead() {
    // A pulse of a quarter duty cycle, with a slow auto-vibrato.
    std::vector<partial> partials;
    addHarmonics(partials, kFundamental, 5000.0, [](int h) {
        return partial{0.0, std::sin(kTwoPi / 8 * h) / h};
    });
    xi::instrument ins = steady("Sonafex Lead", partials, 32, 48, {{0, 64}, {4, 52}, {10, 0}}, 1);
    ins.vibratoSweep = 40;
    ins.vibratoDepth = 3;
    ins.vibratoRate = 30;
    return ins;
}

// A drum plays as recorded at its own key and higher or lower on others.
xi::sample drum(const char* name, wave w, int key) {
    fadeOut(w, 0.05);
    return tuned(name, w, xi::noteFrequency(key), 60);
}

wave decayingNoise(uint32_t seed, double decay, double seconds, int highPasses) {
    noise n(seed);
    wave w(valuesIn(seconds));
    for (double& v : w) {
        v = n.next();
    }
    for (int pass = 0; pass < highPasses; ++pass) {
        for (size_t i = w.size() - 1; i > 0; --i) {
            w[i] -= w[i - 1];
        }
    }
    for (size_t i = 0; i < w.size(); ++i) {
        w[i] *= std::exp(-(i / kRate) / decay);
    }
    return w;
}

// General MIDI's drum keys, by the drum that plays them here.
enum drumSample : uint8_t { kKick, kSnare, kTom, kHat };
constexpr int kKickKey = 36, kSnareKey = 38, kTomKey = 45, kHatKey = 42;

drumSample drumOfKey(int key) {
    if (key <= 36) {
        return kKick;
    }
    if (key <= 40) {
        return kSnare;
    }
    if (key == 41 || key == 43 || key == 45 || key == 47 || key == 48 || key == 50) {
        return kTom;
    }
    return kHat;
}

xi::instrument drums() {
    xi::instrument ins;
    ins.name = "Sonafex Drums";
    ins.volume = {{0, 64}, {48, 0}};
    ins.fadeout = 0x100;
    ins.samples.push_back(drum("Kick", drumBody(155, 45, 0.035, 0.3, 0.6), kKickKey));
    wave snare = decayingNoise(3, 0.1, 0.4, 0);
    wave snareBody = drumBody(190, 190, 1.0, 0.07, 0.4);
    for (size_t i = 0; i < snare.size(); ++i) {
        snare[i] = 0.6 * snare[i] + 0.5 * snareBody[i];
    }
    ins.samples.push_back(drum("Snare", snare, kSnareKey));
    ins.samples.push_back(drum("Tom", drumBody(150, 100, 0.1, 0.28, 0.7), kTomKey));
    ins.samples.push_back(drum("Hat", decayingNoise(5, 0.045, 0.3, 2), kHatKey));
    // Keymap entry k is the XM note that MIDI note k + 12 becomes.
    for (int k = 0; k < xi::kNotes; ++k) {
        ins.keymap[k] = drumOfKey(k + 12);
    }
    return ins;
}

}  // namespace

const std::vector<timbre>& all() {
    static const std::vector<timbre> set = {
        {"00", defaultTone}, {"PIANO", piano},     {"BELL", bell}, {"ORGAN", organ},
        {"GUITAR", guitar},  {"BASS", bass},       {"STRINGS", strings},
        {"PAD", pad},        {"LEAD", lead},       {"DRUMS", drums},
    };
    return set;
}

}  // namespace timbres
