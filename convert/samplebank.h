// The sample bank: which sample plays each MIDI program, what it is called,
// which .xi file holds it, and the XM instrument numbers in order of first use.
#pragma once

#include <cstdint>
#include <cstdio>

inline constexpr int kSamples = 128;
inline constexpr int kPrograms = 128;
inline constexpr int kSampleNameSize = 80;
inline constexpr uint8_t kNoSlot = 0xFF;
// The instruments without samples that follow the used ones.
inline constexpr int kCreditInstruments = 12;
// Room for the longest path samplePath builds and its NUL.
inline constexpr int kSamplePathSize = 20;

class sampleBank {
public:
    uint8_t slotOfSample[kSamples];
    uint8_t sampleOfProgram[kPrograms];
    char sampleName[kSamples][kSampleNameSize];
    uint8_t usedCount;

    // Reads smpalias.dat and smpname.dat from the current directory.
    sampleBank();
    sampleBank(const char* aliasFile, const char* nameFile);

    uint8_t instrumentOf(uint8_t program);
    uint8_t sampleOfInstrument(uint8_t instrument);
    uint8_t instrumentCount();
    void saveInstruments(FILE* out);
};

// The one bank, built before main from the current directory's data files.
extern sampleBank bank;

// Prints message and ends the program abnormally: the bank and the
// instrument writer cannot go on without their data files and memory.
[[noreturn]] void bankAbort(const char* message);

// Writes the path of sample sampleId's .xi file into buffer (kSamplePathSize).
void samplePath(char* buffer, int sampleId);
