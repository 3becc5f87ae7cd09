// A whole conversion's input as one byte string, the form the fuzzer
// mutates: the two numeric answers of the dialogue, then the files of the
// working directory (the MIDI file, the data files and .xi files).
//
//   byte 0         rows per quarter note answer (signed)
//   byte 1         octaves answer (signed)
//   then sections: kind (1 byte), length (4 bytes, little-endian), content
//
// A section cut short by the end of the input keeps what is there; a later
// section of a kind replaces an earlier one. An .xi section's content is its
// base name, a NUL, then the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class bundleKind : uint8_t { song, aliasFile, nameFile, samplesFile, instrument, count };

struct bundleFile {
    std::string path;
    std::vector<uint8_t> content;
};

struct bundle {
    int rows = 8;
    int octaves = 0;
    std::vector<bundleFile> files;
};

// The song's name in the working directory and the dialogue that converts it.
inline constexpr const char* kBundleSong = "song.mid";
std::string bundleDialogue(const bundle& b);

bundle unpackBundle(const uint8_t* data, size_t size);
std::vector<uint8_t> packBundle(const bundle& b);

// Writes the bundle's files into the current directory.
void writeBundle(const bundle& b);
void writeWholeFile(const std::string& path, const void* data, size_t size);
