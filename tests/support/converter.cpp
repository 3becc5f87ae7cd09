#include "support/converter.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "convert/samplebank.h"
#include "convert/state.h"
#include "convert/xmwriter.h"
#include "midi/midi.h"

void resetConverter() {
    std::memset(chNote, kNoNote, sizeof chNote);
    std::memset(chMidiChannel, 0, sizeof chMidiChannel);
    std::memset(chVelocity, 0, sizeof chVelocity);
    std::memset(chDelay, 0, sizeof chDelay);
    std::memset(programOf, 0, sizeof programOf);
    releasePatternBuffer();
    patternPos = 0;
    patternCount = 0;
    patternRow = 0;
    rowsPerQuarter = 0;
    transpose = 0;
    tempoUs = 0;
    tempoChanged = 0;
    speed = 0;
    channelCount = 0;
    rowTime = 0;
    std::memset(bank.slotOfSample, kNoSlot, sizeof bank.slotOfSample);
    bank.usedCount = 0;
}

bytes pendingPattern() {
    return bytes(patternBuf + kPatternHeaderSize, patternBuf + patternPos);
}

void load(midiFile& m, const bytes& midi) {
    midiMemorySource source(midi.data(), midi.size());
    m.read(source);
}

void stdoutToStderr() {
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

std::string exactly(const std::string& text) {
    std::string pattern = "^";
    for (char c : text) {
        if (std::strchr(".[]{}()*+?^$|\\", c) != nullptr) {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern + "$";
}
