// Whole conversions with the shipped instrument set: the real program in a
// fresh directory, its standard output, exit status and every file after.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "support/bank.h"
#include "support/players.h"
#include "support/run.h"
#include "support/xmreader.h"
#include "tools/midibytes.h"

namespace {

constexpr size_t kXiFixedPart = 0x12A;
constexpr size_t kInstrumentHeader = 263;
constexpr size_t kCredits = 12 * 33;
const std::string kSaving = "Saving instrument #";

// What the XM instruments copied from these .xi files take in the module.
size_t instrumentBytes(const tempDir& dir, const std::vector<std::string>& files) {
    size_t total = kCredits;
    for (const std::string& f : files) {
        total += kInstrumentHeader + readFile(dir.file("SAMPLES/" + f + ".XI")).size() - kXiFixedPart;
    }
    return total;
}

// What a run prints from the first pass on, up to the instruments.
std::string converting(int channels, int patternsBegun) {
    return kPass1 + "Using " + std::to_string(channels) + " channels in XM file.\n" +
           patternMessages(patternsBegun);
}

TEST(shippedConversion, DemoSongBecomesAWholeModule) {
    tempDir dir;
    putShippedData(dir);
    dir.write("demo.mid", readFile(SONAFEX_DEMO_SONG));
    fileMap expected = dir.files();

    runResult r = runProgram(kConvert, dir, "demo.mid\ndemo.xm\n8\n0\n");
    EXPECT_EQ(r.status, 0);
    const char* names[] = {"Piano",  "Ensemble",  "Bass",   "Synth Lead",          "Percussive",
                           "Organ",  "Synth Pad", "Guitar", "Chromatic Percussion"};
    std::string saving;
    for (int i = 0; i < 9; ++i) {
        saving += kSaving + std::to_string(i + 1) + " (" + names[i] + ")...\n";
    }
    // The demo's densest moment holds 20 notes; its 20 bars take 11 patterns.
    EXPECT_EQ(r.out, dialogue("demo.xm") + converting(20, 11) + saving + "\n");
    const bytes module = readFile(dir.file("demo.xm"));
    expected["demo.xm"] = module;
    expectSameFiles(dir.files(), expected);

    xmModule m;
    ASSERT_EQ(readXm(module, m), "");
    EXPECT_TRUE(playsInBothPlayers(module));
    ASSERT_EQ(m.instrumentCount, 9 + 12);
    const char* files[] = {"PIANO", "STRINGS", "BASS", "LEAD",  "DRUMS",
                           "ORGAN", "PAD",     "GUITAR", "BELL"};
    for (int i = 0; i < 9; ++i) {
        bytes xi = readFile(dir.file(std::string("SAMPLES/") + files[i] + ".XI"));
        EXPECT_EQ(m.instruments[i].name, std::string(xi.begin() + 0x15, xi.begin() + 0x2B)) << i;
        EXPECT_EQ(m.instruments[i].sampleCount, le(xi, 0x128, 2)) << i;
    }
    EXPECT_EQ(m.instruments[9].name, "----------------------");
    EXPECT_TRUE(playsInBothPlayers(module));
}

// A song that uses the piano and the bass.
const bytes kTwoInstruments =
    smf(0, 96, {track().program(0, 1, 33).noteOn(0, 0, 60, 100).noteOn(0, 1, 36, 100)
                    .noteOff(96, 0, 60).noteOff(0, 1, 36)});

// Runs the song on a set changed by `change`; every file stays as it was
// but the module, which a completed run adds and answers.
runResult convertWith(const tempDir& dir, const std::function<void()>& change, bytes& module) {
    putShippedData(dir);
    dir.write("song.mid", kTwoInstruments);
    change();
    fileMap expected = dir.files();
    runResult r = runProgram(kConvert, dir, "song.mid\nsong.xm\n8\n0\n");
    if (r.status == 0) {
        module = readFile(dir.file("song.xm"));
        expected["song.xm"] = module;
    }
    expectSameFiles(dir.files(), expected);
    return r;
}

TEST(shippedConversion, MissingFilesEndOrFallBack) {
    const std::string start = dialogue("song.xm") + converting(2, 2);
    const std::string piano = kSaving + "1 (Piano)...";
    const std::string bass = kSaving + "2 (Bass)...";
    tempDir reference;
    bytes whole;
    runResult intact = convertWith(reference, [] {}, whole);
    ASSERT_EQ(intact.out, start + piano + "\n" + bass + "\n\n");
    ASSERT_EQ(intact.status, 0);
    const size_t patterns = whole.size() - instrumentBytes(reference, {"PIANO", "BASS"});
    const std::string defaultPath = profile::kDefaultInstrumentPath;

    struct missingCase {
        const char* what;
        std::vector<const char*> removed;
        std::string tail;
        int status;
        std::vector<std::string> copied;  // the .xi files the module holds
    };
    const std::vector<missingCase> cases = {
        {"instrument file", {"SAMPLES/PIANO.XI"},
         piano + " Not found, using default.\n" + bass + "\n\n", 0, {"00", "BASS"}},
        {"instrument file and default", {"SAMPLES/PIANO.XI", "SAMPLES/00.XI"},
         piano + " Not found, using default.\nCannot find default sample file " + defaultPath +
             "!\n",
         1, {}},
        {"samples.dat", {"samples.dat"}, piano + "Error! Can't open file SAMPLES.DAT!\n", 2, {}},
    };
    for (const missingCase& c : cases) {
        SCOPED_TRACE(c.what);
        tempDir dir;
        bytes module;
        runResult r = convertWith(
            dir,
            [&] {
                for (const char* f : c.removed) {
                    std::remove(dir.file(f).c_str());
                }
            },
            module);
        EXPECT_EQ(r.out, start + c.tail);
        EXPECT_EQ(r.status, c.status);
        if (c.status != 0) {
            continue;  // and no module is left behind
        }
        xmModule m;
        EXPECT_EQ(readXm(module, m), "");
        EXPECT_TRUE(playsInBothPlayers(module));
        EXPECT_EQ(module.size(), patterns + instrumentBytes(dir, c.copied));
        EXPECT_EQ(m.instruments[0].name.substr(0, 15), "Sonafex Default");
    }
}

// libopenmpt's rendering of a module, mono.
constexpr int kRenderRate = 48000;
std::vector<float> render(const bytes& module) {
    openmpt_module* mod = openmpt_module_create_from_memory2(
        module.data(), module.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    std::vector<float> sound;
    if (!mod) {
        return sound;
    }
    std::vector<float> block(4096);
    while (size_t got = openmpt_module_read_float_mono(mod, kRenderRate, block.size(), block.data())) {
        sound.insert(sound.end(), block.begin(), block.begin() + static_cast<long>(got));
    }
    openmpt_module_destroy(mod);
    return sound;
}

// The fundamental of a stretch of sound, from its autocorrelation: the
// shortest period that repeats nearly as well as the best one.
double pitchOf(const std::vector<float>& sound, size_t from, size_t length) {
    const int shortest = kRenderRate / 1000, longest = kRenderRate / 100;
    std::vector<double> r(longest + 2, 0.0);
    for (int lag = shortest - 1; lag <= longest + 1; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (size_t i = from; i < from + length; ++i) {
            xy += sound[i] * sound[i + lag];
            xx += sound[i] * sound[i];
            yy += sound[i + lag] * sound[i + lag];
        }
        r[lag] = xy / std::sqrt(xx * yy + 1e-30);
    }
    double best = *std::max_element(r.begin() + shortest, r.begin() + longest + 1);
    for (int lag = shortest; lag <= longest; ++lag) {
        if (r[lag] > 0.95 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
            double bend = (r[lag - 1] - r[lag + 1]) / (2 * (r[lag - 1] - 2 * r[lag] + r[lag + 1]));
            return kRenderRate / (lag + bend);
        }
    }
    return 0;
}

// Every pitched instrument of the set plays MIDI note 69 at 440 Hz: the
// sample's tuning and the converter's note mapping agree.
TEST(shippedConversion, PitchedInstrumentsPlayInTune) {
    const struct {
        uint8_t program;
        const char* name;
    } programs[] = {{0, "piano"},    {8, "bell"},  {16, "organ"}, {25, "guitar"},
                    {33, "bass"},    {48, "strings"}, {80, "lead"}, {89, "pad"}};
    constexpr uint32_t kApart = 4 * 96;  // two seconds at 120 beats a minute
    track t;
    t.tempo(0, 500000);
    for (size_t i = 0; i < std::size(programs); ++i) {
        uint8_t c = static_cast<uint8_t>(i);
        t.program(c == 0 ? 0 : kApart / 4, c, programs[i].program).noteOn(0, c, 69, 100);
        t.noteOff(3 * kApart / 4, c, 69);
    }
    tempDir dir;
    putShippedData(dir);
    dir.write("tune.mid", smf(0, 96, {t}));
    runResult r = runProgram(kConvert, dir, "tune.mid\ntune.xm\n8\n0\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(playsInBothPlayers(readFile(dir.file("tune.xm"))));
    std::vector<float> sound = render(readFile(dir.file("tune.xm")));
    ASSERT_GE(sound.size(), std::size(programs) * 2 * kRenderRate);
    for (size_t c = 0; c < std::size(programs); ++c) {
        // Past the attack, well before the key-off.
        size_t from = c * 2 * kRenderRate + kRenderRate / 2;
        double cents = 1200 * std::log2(pitchOf(sound, from, kRenderRate / 4) / 440.0);
        EXPECT_LT(std::fabs(cents), 5.0) << programs[c].name << ": " << cents << " cents";
    }
}

}  // namespace
