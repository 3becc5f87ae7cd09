// Walks an XM module by the format alone, independent of the program's
// writer, and says where it does not add up.
//
//   xmModule m;
//   ASSERT_EQ(readXm(readFile(path), m), "");
//   EXPECT_EQ(m.cell(0, 0, 1).raw, (bytes{0x87, 49, 1, 0x42}));
//
// Two things the converter writes on purpose are accepted: the order table's
// last entry names a pattern that is not stored, and a module of 0 channels
// whose rows carry tempo cells (its cells are decoded one after another with
// no rows, and only the pattern's packed size is checked).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/midibytes.h"

struct xmCell {
    bytes raw;  // as stored, packing byte first
    // Decoded fields, -1 where the cell holds none.
    int note = -1;
    int instrument = -1;
    int volume = -1;
    int effect = -1;
    int parameter = -1;
};

struct xmPattern {
    uint16_t rows = 0;
    uint16_t packedSize = 0;
    // Row by row, channel 0 first; in a module of 0 channels every cell in order.
    std::vector<xmCell> cells;
};

struct xmInstrument {
    uint32_t headerSize = 0;
    std::string name;  // the 22 bytes as stored
    uint16_t sampleCount = 0;
    std::vector<uint32_t> sampleLengths;
};

struct xmModule {
    std::string moduleName;   // the 20 bytes as stored
    std::string trackerName;  // the 20 bytes as stored
    uint16_t version = 0;
    uint32_t headerSize = 0;
    uint16_t songLength = 0;
    uint16_t restartPosition = 0;
    uint16_t channels = 0;
    uint16_t patternCount = 0;
    uint16_t instrumentCount = 0;
    uint16_t flags = 0;
    uint16_t defaultTempo = 0;
    uint16_t defaultBpm = 0;
    std::array<uint8_t, 256> order{};
    std::vector<xmPattern> patterns;
    std::vector<xmInstrument> instruments;

    // The cell of a channel in a row of a stored pattern.
    const xmCell& cell(int pattern, int row, int channel) const;
};

// The little-endian value of size bytes at b[at], as XM and XI store them.
uint32_t le(const bytes& b, size_t at, int size);

// Reads the whole module into m. Answers "" when every size, count and offset
// adds up to the file's exact end; otherwise what is wrong and at which offset.
std::string readXm(const bytes& file, xmModule& m);
