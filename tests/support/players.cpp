#include "support/players.h"

#include "support/xmreader.h"

#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// The quirks the program writes on purpose, and how each player takes them:
// - The song length counts the pattern that the tail rows begin but never
//   store, so the last order entry names a pattern the module lacks: libxmp
//   plays it as 64 empty rows at the tempo reached, libopenmpt skips it.
// - A MIDI file without notes gives a module of 0 channels, whose rows with
//   tempo cells hold cells that no row reads: libxmp loads it and plays no
//   frame of it (its scan of the rows still gives their time), libopenmpt
//   refuses it.
// libopenmpt logs nothing for either, so kAcceptedLogLines is empty.

namespace {

// Effect F: a parameter below 32 sets the speed, from 32 on the BPM.
constexpr int kSetTempo = 0x0F;
constexpr int kFirstBpm = 32;
constexpr double kSecondsPerTickAtOneBpm = 2.5;

constexpr int kRate = 48000;
// libxmp plays an order entry past the stored patterns as this many empty rows.
constexpr int kEmptyPatternRows = 64;
// Both libraries render a whole number of samples per tick, so a song at a
// BPM whose tick is no whole number of samples plays up to 0.2% short.
constexpr double kTolerance = 0.01;

// What libopenmpt may log of a module the program writes, each with why it
// is there; every other line it logs fails the check.
const std::vector<std::string> kAcceptedLogLines = {};

struct tempo {
    int speed;
    int bpm;
};

struct moduleFacts {
    xmModule module;
    double playedSeconds = 0;   // the rows of the stored patterns, in order
    double missingSeconds = 0;  // the order entry past them, as libxmp plays it
    std::string fault;
};

// Plays the tempo cells of one row into now; a module of 0 channels gives
// its rows no cells.
void playRow(const xmModule& m, int pattern, int row, tempo& now, std::string& fault) {
    for (int c = 0; c < m.channels; ++c) {
        const xmCell& cell = m.cell(pattern, row, c);
        if (cell.effect != kSetTempo) continue;
        if (cell.parameter <= 0) {
            fault = "effect F00 (players differ on it) in pattern " + std::to_string(pattern) +
                    " row " + std::to_string(row);
        } else if (cell.parameter < kFirstBpm) {
            now.speed = cell.parameter;
        } else {
            now.bpm = cell.parameter;
        }
    }
}

double rowSeconds(const tempo& now) {
    return now.speed * kSecondsPerTickAtOneBpm / now.bpm;
}

moduleFacts readModule(const bytes& file) {
    moduleFacts facts;
    facts.fault = readXm(file, facts.module);
    const xmModule& m = facts.module;
    tempo now{m.defaultTempo, m.defaultBpm};
    for (int i = 0; i < m.songLength && facts.fault.empty(); ++i) {
        int p = m.order[i];
        if (p < m.patternCount) {
            for (int r = 0; r < m.patterns[p].rows; ++r) {
                playRow(m, p, r, now, facts.fault);
                facts.playedSeconds += rowSeconds(now);
            }
        } else if (i == m.songLength - 1) {
            facts.missingSeconds = kEmptyPatternRows * rowSeconds(now);
        } else {
            facts.fault = "order entry " + std::to_string(i) + " names pattern " +
                          std::to_string(p) + ", which is not stored";
        }
    }
    return facts;
}

// What one library made of the module.
struct playerReport {
    std::string name;
    bool loaded = false;
    int channels = 0;
    int patterns = 0;
    int orders = 0;
    int instruments = 0;
    double seconds = 0;
    bool ended = false;
    double scannedSeconds = 0;  // the library's own estimate, before playing
    std::string log;
};

playerReport playXmp(const bytes& module, double limitSeconds) {
    playerReport report;
    report.name = "libxmp";
    xmp_context context = xmp_create_context();
    report.loaded = xmp_load_module_from_memory(context, module.data(),
                                                static_cast<long>(module.size())) == 0;
    if (!report.loaded) {
        xmp_free_context(context);
        return report;
    }
    xmp_module_info info;
    xmp_get_module_info(context, &info);
    report.channels = info.mod->chn;
    report.patterns = info.mod->pat;
    report.orders = info.mod->len;
    report.instruments = info.mod->ins;
    xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_NEAREST);
    long samples = 0;
    if (xmp_start_player(context, kRate, XMP_FORMAT_MONO) == 0) {
        xmp_frame_info frame;
        xmp_get_frame_info(context, &frame);
        report.scannedSeconds = frame.total_time / 1000.0;
        while (samples < limitSeconds * kRate && xmp_play_frame(context) == 0) {
            xmp_get_frame_info(context, &frame);
            // The song has ended when it starts over.
            if (frame.loop_count > 0) {
                report.ended = true;
                break;
            }
            samples += frame.buffer_size / static_cast<long>(sizeof(int16_t));
        }
        xmp_end_player(context);
    }
    report.seconds = static_cast<double>(samples) / kRate;
    xmp_release_module(context);
    xmp_free_context(context);
    return report;
}

void logLine(const char* message, void* user) {
    *static_cast<std::string*>(user) += std::string(message) + "\n";
}

playerReport playOpenmpt(const bytes& module, double limitSeconds) {
    playerReport report;
    report.name = "libopenmpt";
    int error = 0;
    openmpt_module* mod = openmpt_module_create_from_memory2(
        module.data(), module.size(), logLine, &report.log, openmpt_error_func_ignore, nullptr,
        &error, nullptr, nullptr);
    report.loaded = mod != nullptr;
    if (!report.loaded) {
        const char* why = openmpt_error_string(error);
        report.log += why;
        openmpt_free_string(why);
        return report;
    }
    report.channels = openmpt_module_get_num_channels(mod);
    report.patterns = openmpt_module_get_num_patterns(mod);
    report.orders = openmpt_module_get_num_orders(mod);
    report.instruments = openmpt_module_get_num_instruments(mod);
    const char* warnings = openmpt_module_get_metadata(mod, "warnings");
    report.log += warnings;
    openmpt_free_string(warnings);
    // End exactly at the song's end, without the default fade-out.
    openmpt_module_ctl_set_text(mod, "play.at_end", "stop");
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 1);
    std::vector<int16_t> buffer(4096);
    long samples = 0;
    while (samples < limitSeconds * kRate) {
        size_t got = openmpt_module_read_mono(mod, kRate, buffer.size(), buffer.data());
        if (got == 0) {
            report.ended = true;
            break;
        }
        samples += static_cast<long>(got);
    }
    report.seconds = static_cast<double>(samples) / kRate;
    openmpt_module_destroy(mod);
    return report;
}

bool accepted(const std::string& line) {
    for (const std::string& quirk : kAcceptedLogLines) {
        if (line.find(quirk) != std::string::npos) return true;
    }
    return false;
}

void expectCount(std::ostringstream& faults, const playerReport& report, const char* what,
                 int got, int expected) {
    if (got != expected) {
        faults << report.name << " counts " << got << " " << what << ", the header " << expected
               << "; ";
    }
}

void compareCounts(std::ostringstream& faults, const playerReport& report,
                   const moduleFacts& facts, int patterns) {
    expectCount(faults, report, "channels", report.channels, facts.module.channels);
    expectCount(faults, report, "patterns", report.patterns, patterns);
    expectCount(faults, report, "orders", report.orders, facts.module.songLength);
    expectCount(faults, report, "instruments", report.instruments, facts.module.instrumentCount);
    std::istringstream log(report.log);
    for (std::string line; std::getline(log, line);) {
        if (!accepted(line)) faults << report.name << " logs \"" << line << "\"; ";
    }
}

void compareSeconds(std::ostringstream& faults, const playerReport& report, double seconds,
                    double expected) {
    if (std::fabs(seconds - expected) > kTolerance * expected) {
        faults << report.name << " played " << seconds << " s, the rows give " << expected
               << " s; ";
    }
}

void checkXmp(std::ostringstream& faults, const playerReport& xmp, const moduleFacts& facts) {
    if (!xmp.loaded) {
        faults << "libxmp refuses the module; ";
        return;
    }
    // Its loader adds one empty pattern, for order entries past the stored ones.
    compareCounts(faults, xmp, facts, facts.module.patternCount + 1);
    double expected = facts.playedSeconds + facts.missingSeconds;
    if (!facts.fault.empty()) return;
    if (facts.module.channels == 0) {
        // It plays no frame of a module without channels; its scan of the
        // rows still tells their time.
        if (xmp.seconds != 0) faults << "libxmp plays a module of 0 channels; ";
        compareSeconds(faults, xmp, xmp.scannedSeconds, expected);
        return;
    }
    if (!xmp.ended) faults << "libxmp did not reach the song's end; ";
    compareSeconds(faults, xmp, xmp.seconds, expected);
}

void checkOpenmpt(std::ostringstream& faults, const playerReport& openmpt,
                  const moduleFacts& facts) {
    if (facts.module.channels == 0) {
        // It refuses a module without channels (a song without notes).
        if (openmpt.loaded) faults << "libopenmpt loads a module of 0 channels; ";
        return;
    }
    if (!openmpt.loaded) {
        faults << "libopenmpt refuses the module: " << openmpt.log << "; ";
        return;
    }
    compareCounts(faults, openmpt, facts, facts.module.patternCount);
    if (!facts.fault.empty()) return;
    // It skips the order entry past the stored patterns.
    if (!openmpt.ended) faults << "libopenmpt did not reach the song's end; ";
    compareSeconds(faults, openmpt, openmpt.seconds, facts.playedSeconds);
}

}  // namespace

::testing::AssertionResult playsInBothPlayers(const bytes& module) {
    moduleFacts facts = readModule(module);
    double limit = 2 * (facts.playedSeconds + facts.missingSeconds) + 10;
    std::ostringstream faults;
    if (!facts.fault.empty()) faults << facts.fault << "; ";
    checkXmp(faults, playXmp(module, limit), facts);
    checkOpenmpt(faults, playOpenmpt(module, limit), facts);
    if (faults.str().empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << faults.str();
}
