// The instrument set the build generates, as a tracker and the converter
// will read it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "convert/samplebank.h"
#include "support/bank.h"
#include "support/run.h"
#include "support/xmreader.h"
#include "tools/midibytes.h"
#include "tools/xi.h"

namespace {

const std::string kData = SONAFEX_DATA;

// Whether the step from the loop's last value back to its first is like the
// steps the wave takes on either side of that seam, in the 16-bit
// delta-coded sample at `at`.
bool seamless(const bytes& f, size_t at, size_t values, size_t loopStart, size_t loopLength) {
    std::vector<int> v(values);
    uint16_t value = 0;
    for (size_t i = 0; i < values; ++i) {
        value = static_cast<uint16_t>(value + le(f, at + 2 * i, 2));
        v[i] = static_cast<int16_t>(value);
    }
    const size_t first = loopStart, last = loopStart + loopLength - 1, near = 8;
    int local = 0;
    for (size_t i = 0; i < near; ++i) {
        local = std::max({local, std::abs(v[first + i + 1] - v[first + i]),
                          std::abs(v[last - i] - v[last - i - 1])});
    }
    return std::abs(v[first] - v[last]) <= 2 * local + 64;
}

// Walks an XI file by the format: "" when it is whole and sound, otherwise
// what is wrong.
std::string walkXi(const bytes& f) {
    if (f.size() < 0x12A) {
        return "shorter than the fixed part";
    }
    if (std::string(f.begin(), f.begin() + 21) != "Extended Instrument: " || f[0x2B] != 0x1A ||
        le(f, 0x40, 2) != 0x0102) {
        return "no XI 0x0102 signature";
    }
    uint32_t samples = le(f, 0x128, 2);
    if (samples < 1 || samples > 16) {
        return "sample count " + std::to_string(samples);
    }
    for (size_t k = 0x42; k < 0xA2; ++k) {
        if (f[k] >= samples) {
            return "keymap names sample " + std::to_string(f[k]);
        }
    }
    uint8_t points = f[0x102], sustain = f[0x104], type = f[0x10A];
    if (points < 2 || points > 12 || sustain >= points || type != 3) {
        return "volume envelope of " + std::to_string(points) + " points, type " +
               std::to_string(type);
    }
    for (size_t p = 0; p < points; ++p) {
        uint32_t tick = le(f, 0xA2 + 4 * p, 2), value = le(f, 0xA4 + 4 * p, 2);
        if (value > 64 || (p > 0 && tick <= le(f, 0xA2 + 4 * (p - 1), 2))) {
            return "envelope point " + std::to_string(p);
        }
    }
    size_t end = 0x12A + 40 * samples;
    for (size_t h = 0x12A; h < 0x12A + 40 * samples && h + 40 <= f.size(); h += 40) {
        uint32_t length = le(f, h, 4), loopStart = le(f, h + 4, 4), loopLength = le(f, h + 8, 4);
        uint8_t loop = f[h + 14] & 3, sixteen = f[h + 14] & 0x10;
        if (length == 0 || f[h + 12] > 64 || !sixteen || (length | loopStart | loopLength) & 1 ||
            (loop != 0) != (loopLength != 0) || loopStart + loopLength > length) {
            return "sample header at " + std::to_string(h);
        }
        if (end + length <= f.size() && loopLength != 0 &&
            !seamless(f, end, length / 2, loopStart / 2, loopLength / 2)) {
            return "a click where the sample at " + std::to_string(h) + " loops";
        }
        end += length;
    }
    return end == f.size() ? "" : "samples end at " + std::to_string(end) + ", the file at " +
                                      std::to_string(f.size());
}

TEST(shippedSet, EveryInstrumentFileIsSoundXi) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kData + "/SAMPLES")) {
        EXPECT_EQ(walkXi(readFile(entry.path().string())), "") << entry.path();
        ++files;
    }
    EXPECT_GE(files, 6);
    EXPECT_TRUE(std::filesystem::exists(kData + "/SAMPLES/00.XI"));
}

// Every program leads to a named sample whose file is there, so that no
// conversion with the shipped set falls back to the default.
TEST(shippedSet, EveryProgramHasANamedInstrumentFile) {
    sampleBank b((kData + "/smpalias.dat").c_str(), (kData + "/smpname.dat").c_str());
    tempDir dir;
    putShippedData(dir);
    insideDir inside(dir);
    std::set<std::string> used;
    for (int program = 0; program < kPrograms; ++program) {
        int sample = b.sampleOfProgram[program];
        EXPECT_STRNE(b.sampleName[sample], "") << program;
        char path[kSamplePathSize];
        samplePath(path, sample);
        std::string file = std::string(path).substr(8, std::strlen(path) - 8 - 3);
        EXPECT_TRUE(std::filesystem::exists("SAMPLES/" + file + ".XI")) << program << " " << path;
        used.insert(file);
    }
    EXPECT_GE(used.size(), 6u);
}

// The sample's relative note and finetune make its fundamental sound at
// each note's own pitch.
TEST(tuning, PlaysTheKeymapInTune) {
    struct tuneCase {
        double rate;
        double fundamental;
        int relativeNote;
        int finetune;
    };
    const std::vector<tuneCase> cases = {
        {8363, xi::noteFrequency(60), 0, 0},   // C-4 plays 8363 Hz
        {8363, xi::noteFrequency(48), 12, 0},  // an octave low, so a note higher
        {16726, xi::noteFrequency(60), 12, 0},
        // In sixteenths of a semitone, as players use the finetune.
        {22050, 262.5, 17, -32},   // 12 log2(22050 x 261.63 / (8363 x 262.5)) = 16.73
        {44100, 261.63, 29, -24},  // 28.78
        {8363, 275.0, -1, 16},     // -0.86
    };
    for (const tuneCase& c : cases) {
        xi::sample s;
        ASSERT_TRUE(xi::tune(s, c.rate, c.fundamental));
        EXPECT_EQ(s.relativeNote, c.relativeNote) << c.rate << " " << c.fundamental;
        EXPECT_EQ(s.finetune, c.finetune) << c.rate << " " << c.fundamental;
    }
    xi::sample s;
    EXPECT_FALSE(xi::tune(s, 8363, 1.0));
}

}  // namespace
