// A whole conversion's input as one byte string, the form the fuzzer
// mutates: the dialogue's answers after the input name, and the files of the
// working directory (the MIDI file, the data files, .xi files and any other,
// such as an output file that exists beforehand).
//
//   byte 0         rows per quarter note answer (signed)
//   byte 1         octaves answer (signed)
//   then sections: kind (1 byte, taken modulo the number of kinds),
//                  length (4 bytes, little-endian), content
//
// Kinds, by number:
//   0 song.mid     the MIDI file, always answered as the input name
//   1 smpalias.dat
//   2 smpname.dat
//   3 samples.dat
//   4 a file       its relative path ('/' between directories), a NUL, the file
//   5 output name  the answer line (empty: the default song.xm)
//   6 overwrite    the answer line, typed only when the output name leads to
//                  an existing file
//
// A section cut short by the end of the input keeps what is there; a later
// section of a kind replaces an earlier one, and a later file of a path an
// earlier one. An answer line ends at its first line end, holds no NUL and
// does not end in "\r" (the program reads its input in text mode).
// Nothing of a run leaves its working directory: ".." steps and separators
// at the start of a file's path or of the output name are dropped, and a
// file whose path is then empty is left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class bundleKind : uint8_t {
    song,
    aliasFile,
    nameFile,
    samplesFile,
    file,
    outputName,
    overwrite,
    count
};

struct bundleFile {
    std::string path;
    std::vector<uint8_t> content;
};

struct bundle {
    int rows = 8;
    int octaves = 0;
    std::string outputName;
    std::string overwrite;
    std::vector<bundleFile> files;
};

// The song's name in the working directory, answered as the input name.
inline constexpr const char* kBundleSong = "song.mid";

// The output file's name as the dialogue settles it from the answer.
std::string bundleOutputName(const bundle& b);
// The dialogue's whole input; the overwrite answer is typed only when the
// output file exists.
std::string bundleDialogue(const bundle& b, bool outputExists);

bundle unpackBundle(const uint8_t* data, size_t size);
std::vector<uint8_t> packBundle(const bundle& b);

// Writes the bundle's files into the current directory, with the
// directories their paths need.
void writeBundle(const bundle& b);
void writeWholeFile(const std::string& path, const void* data, size_t size);
