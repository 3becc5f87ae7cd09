#include "support/players.h"

#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Module header fields, offsets from the start of the file.
constexpr size_t kHeaderSizeAt = 60;  // counted from offset 60
constexpr size_t kSongLengthAt = 64;
constexpr size_t kChannelsAt = 68;
constexpr size_t kPatternsAt = 70;
constexpr size_t kInstrumentsAt = 72;
constexpr size_t kSpeedAt = 76;
constexpr size_t kBpmAt = 78;
constexpr size_t kOrderAt = 80;
constexpr int kOrderEntries = 256;
// Stored pattern: header length (4), packing type (1), rows (2), packed size (2).
constexpr size_t kPatternRowsAt = 5;
constexpr size_t kPatternSizeAt = 7;

// Packed cell: a first byte with bit 7 set says which bytes follow.
constexpr uint8_t kPacked = 0x80;
constexpr uint8_t kHasNote = 0x01;
constexpr uint8_t kHasInstrument = 0x02;
constexpr uint8_t kHasVolume = 0x04;
constexpr uint8_t kHasEffect = 0x08;
constexpr uint8_t kHasParameter = 0x10;
// Effect F: a parameter below 32 sets the speed, from 32 on the BPM.
constexpr uint8_t kSetTempo = 0x0F;
constexpr uint8_t kFirstBpm = 32;
constexpr double kSecondsPerTickAtOneBpm = 2.5;

constexpr int kRate = 48000;
// libxmp plays an order entry past the stored patterns as this many empty rows.
constexpr int kEmptyPatternRows = 64;
constexpr double kTolerance = 0.01;

// What the libraries may say of a module the program writes, and why.
// libopenmpt logs nothing for the program's modules: the list is empty, and
// every line it logs fails the check.
const std::vector<std::string> kAcceptedLogLines = {};

// Bounds-checked little-endian reads over the module.
class byteCursor {
public:
    byteCursor(const bytes& module, size_t at) : data(module), pos(at) {}
    uint8_t byte() {
        if (pos >= data.size()) {
            failed = true;
            return 0;
        }
        return data[pos++];
    }
    uint16_t word() {
        uint8_t low = byte();
        return static_cast<uint16_t>(low | byte() << 8);
    }
    uint32_t dword() {
        uint16_t low = word();
        return low | static_cast<uint32_t>(word()) << 16;
    }
    size_t at() const { return pos; }
    bool overran() const { return failed; }

private:
    const bytes& data;
    size_t pos;
    bool failed = false;
};

// The speed and BPM that a row sets (0: left as it was).
struct rowTempo {
    int speed = 0;
    int bpm = 0;
};

struct moduleFacts {
    int songLength = 0;
    int channels = 0;
    int patterns = 0;
    int instruments = 0;
    double playedSeconds = 0;   // the rows of the stored patterns, in order
    double missingSeconds = 0;  // the order entry past them, as libxmp plays it
    std::string fault;
};

std::string hex(size_t offset) {
    std::ostringstream out;
    out << "0x" << std::hex << offset;
    return out.str();
}

void readCell(byteCursor& in, rowTempo& tempo, std::string& fault) {
    uint8_t first = in.byte();
    uint8_t flags = first & kPacked ? first : 0x1F;
    uint8_t effect = 0;
    uint8_t parameter = 0;
    if ((first & kPacked) && (flags & kHasNote)) in.byte();
    if (flags & kHasInstrument) in.byte();
    if (flags & kHasVolume) in.byte();
    if (flags & kHasEffect) effect = in.byte();
    if (flags & kHasParameter) parameter = in.byte();
    if (effect != kSetTempo) return;
    if (parameter == 0) {
        fault = "effect F00 (players differ on it) before offset " + hex(in.at());
    } else if (parameter < kFirstBpm) {
        tempo.speed = parameter;
    } else {
        tempo.bpm = parameter;
    }
}

// The rows of the stored pattern at start; start moves behind it.
std::vector<rowTempo> readPattern(const bytes& module, size_t& start, int channels,
                                  std::string& fault) {
    uint32_t headerLength = byteCursor(module, start).dword();
    byteCursor head(module, start + kPatternRowsAt);
    std::vector<rowTempo> rows(head.word());
    uint16_t size = byteCursor(module, start + kPatternSizeAt).word();
    byteCursor cells(module, start + headerLength);
    for (rowTempo& row : rows) {
        for (int c = 0; c < channels && size > 0; ++c) readCell(cells, row, fault);
    }
    size_t end = start + headerLength + size;
    // A module of no channels holds tempo cells that no row reads.
    if (channels > 0 && cells.at() != end) {
        fault = "pattern at " + hex(start) + " states " + std::to_string(size) +
                " bytes of cells, its rows take " + std::to_string(cells.at() - start - headerLength);
    }
    if (end > module.size() || cells.overran()) fault = "pattern at " + hex(start) + " runs past the end";
    start = end;
    return rows;
}

double rowsSeconds(const std::vector<rowTempo>& rows, rowTempo& now) {
    double seconds = 0;
    for (const rowTempo& row : rows) {
        if (row.speed) now.speed = row.speed;
        if (row.bpm) now.bpm = row.bpm;
        seconds += now.speed * kSecondsPerTickAtOneBpm / now.bpm;
    }
    return seconds;
}

moduleFacts readModule(const bytes& module) {
    moduleFacts facts;
    byteCursor header(module, kHeaderSizeAt);
    uint32_t headerSize = header.dword();
    facts.songLength = header.word();
    header.word();  // restart position
    facts.channels = header.word();
    facts.patterns = header.word();
    facts.instruments = header.word();
    rowTempo now;
    now.speed = byteCursor(module, kSpeedAt).word();
    now.bpm = byteCursor(module, kBpmAt).word();
    if (header.overran() || module.size() < kOrderAt + kOrderEntries) {
        facts.fault = "module header cut short";
        return facts;
    }
    if (facts.songLength > kOrderEntries) {
        facts.fault = "song length " + std::to_string(facts.songLength) + " beyond the " +
                      std::to_string(kOrderEntries) + " order entries";
        return facts;
    }
    size_t at = kHeaderSizeAt + headerSize;
    std::vector<std::vector<rowTempo>> patterns;
    for (int p = 0; p < facts.patterns && facts.fault.empty(); ++p) {
        patterns.push_back(readPattern(module, at, facts.channels, facts.fault));
    }
    for (int i = 0; i < facts.songLength && facts.fault.empty(); ++i) {
        int p = module[kOrderAt + i];
        if (p < facts.patterns) {
            facts.playedSeconds += rowsSeconds(patterns[p], now);
        } else if (i == facts.songLength - 1) {
            facts.missingSeconds = rowsSeconds(std::vector<rowTempo>(kEmptyPatternRows), now);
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
        module.data(), module.size(), logLine, &report.log, openmpt_error_func_store, nullptr,
        &error, nullptr, nullptr);
    report.loaded = mod != nullptr;
    if (!report.loaded) return report;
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
    expectCount(faults, report, "channels", report.channels, facts.channels);
    expectCount(faults, report, "patterns", report.patterns, patterns);
    expectCount(faults, report, "orders", report.orders, facts.songLength);
    expectCount(faults, report, "instruments", report.instruments, facts.instruments);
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
    compareCounts(faults, xmp, facts, facts.patterns + 1);
    double expected = facts.playedSeconds + facts.missingSeconds;
    if (!facts.fault.empty()) return;
    if (facts.channels == 0) {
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
    if (facts.channels == 0) {
        // It refuses a module without channels (a song without notes).
        if (openmpt.loaded) faults << "libopenmpt loads a module of 0 channels; ";
        return;
    }
    if (!openmpt.loaded) {
        faults << "libopenmpt refuses the module: " << openmpt.log << "; ";
        return;
    }
    compareCounts(faults, openmpt, facts, facts.patterns);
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
