/*
 * Turns the tempo in tempoUs into a tracker speed and BPM and puts them into the row as two cells.
 * xmTempoFor only calculates and reports whether the result fits, while writeTempoCells acts on
 * it: it ends the program on a misfit, or else updates speed and appends the cells.
 */
#include "convert/tempo.h"

#include <cfloat>
#include <cstdlib>
#include <iostream>

#include "convert/cells.h"
#include "convert/project.h"
#include "convert/state.h"
#include "platform/profile.h"

// Every rounding to single precision happens where a static_cast<float>
// stands; wider intermediates would move BPMs by one.
static_assert(FLT_EVAL_METHOD == 0, "float and double arithmetic must not be carried out wider");

namespace {

constexpr double kMicrosecondsPerSecond = 1000000.0;
constexpr float kSecondsPerTickAtBpm1 = 2.5f;
constexpr double kHighestBpm = 255.0;
constexpr unsigned kHighestSpeed = 31;
constexpr unsigned kLowestBpm = 32;
constexpr unsigned kHighestWrittenBpm = 254;
// The same effect sets both values: a parameter below 32 is read as a speed, a higher one as a
// BPM.
constexpr uint8_t kEffectSetTempo = 0x0F;

// The BPM that one tick per row would need.
float bpmPerSpeed(uint32_t microsecondsPerQuarter, int rowsPerQuarter) {
    double rowsPerSecond = rowsPerQuarter * kMicrosecondsPerSecond / microsecondsPerQuarter;
    if (profile::kTempoRoundsOnce) {
        return static_cast<float>(rowsPerSecond * static_cast<double>(kSecondsPerTickAtBpm1));
    }
    return static_cast<float>(static_cast<float>(rowsPerSecond) * kSecondsPerTickAtBpm1);
}

[[noreturn]] void refuseTempo(tempoOutcome outcome) {
    if (outcome == tempoOutcome::tooSlow) {
        std::cout << "Error in time frame. Try using more rows per quarter note.\n";
    } else {
        std::cout << "Internal time frame error. This error should not occur.\n"
                  << "Please send the author a copy of the offending MIDI file\n"
                  << "and the parameters used to convert it.\n"
                  << "e-mail: " << kMaintainerEmail << std::endl;
    }
    std::exit(1);
}

}  // namespace

xmTempo xmTempoFor(uint32_t microsecondsPerQuarter, int rowsPerQuarter) {
    // For example, 500000 microseconds at 8 rows per quarter is 16 rows a second, so perSpeed is
    // 40; 255 / 40 is 6.375, giving speed 6 and BPM 240.
    float perSpeed = bpmPerSpeed(microsecondsPerQuarter, rowsPerQuarter);
    double highestSpeed = kHighestBpm / perSpeed;
    // Tested before the conversion, so that a huge or infinite quotient never reaches the integer
    // cast.
    if (highestSpeed >= kHighestSpeed + 1) {
        return {tempoOutcome::tooSlow, 0, 0};
    }
    auto newSpeed = static_cast<unsigned>(highestSpeed);
    // A tempo of 0 makes perSpeed infinite and the speed 0, whose BPM is 0;
    // the product itself would be no number at all.
    unsigned bpm = newSpeed == 0 ? 0 : static_cast<unsigned>(newSpeed * static_cast<double>(perSpeed));
    // A speed of 1..31 gives a BPM of at least 127, so the lower bound catches speed 0; the upper
    // one catches an exact 255, as from perSpeed 255 at speed 1.
    bool fits = bpm >= kLowestBpm && bpm <= kHighestWrittenBpm;
    return {fits ? tempoOutcome::fits : tempoOutcome::outOfRange, static_cast<uint8_t>(newSpeed),
            static_cast<uint8_t>(bpm)};
}

void writeTempoCells() {
    tempoChanged = 0;
    xmTempo tempo = xmTempoFor(tempoUs, rowsPerQuarter);
    if (tempo.outcome != tempoOutcome::fits) {
        refuseTempo(tempo.outcome);
    }
    speed = tempo.speed;
    // Cells follow in channel order, so these two must come before the row's other cells.
    putCell(0, {true, kEffectSetTempo, tempo.speed});
    putCell(1, {true, kEffectSetTempo, tempo.bpm});
}
