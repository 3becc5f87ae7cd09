#include "convert/conversion.h"

#include <iostream>

#include "convert/modulefile.h"
#include "convert/passes.h"
#include "convert/samplebank.h"
#include "convert/state.h"
#include "convert/xmwriter.h"
#include "midi/midi.h"

namespace {

// Pass 1 counts what the song holds at most; the module takes an even count.
void settleChannelCount() {
    if (channelCount % 2 != 0) {
        ++channelCount;
    }
    if (channelCount > kMaxChannels) {
        std::cout << "This MIDI file requires " << channelCount << " channels.\n";
        refuseChannelLimit();
    }
    std::cout << "Using " << channelCount << " channels in XM file.\n";
}

// Pass 2 starts with every channel free; what pass 1 left in the other
// tables carries over.
void startPass2(midiFile& midi) {
    clearNotes();
    std::cout << "Processing MIDI file - Pass 2...\n";
    midi.rewind();
    rowTime = 0;
}

}  // namespace

void convertMidi(midiFile& midi, FILE* out, const char* fileName) {
    runPass(midi, 1, nullptr);
    settleChannelCount();
    writeXmHeader(out, fileName);
    startPass2(midi);
    runPass(midi, 2, out);
    finishModule(out, fileName);
}

void finishModule(FILE* out, const char* fileName) {
    writeTailRows(out);
    FILE* module = patchHeader(out, fileName);
    bank.saveInstruments(module);
    completeModule(module);
    releasePatternBuffer();
}
