// Writes Sonafex's instrument set into a working directory: SAMPLES/*.XI,
// synthesised here, and samples.dat, which names the file of each sample id.
//   makesamples DIR
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/files.h"
#include "tools/timbres.h"
#include "tools/xi.h"

namespace {

// The .xi file of each sample id that smpalias.dat names, one id for each
// General MIDI family (see data/smpname.dat); related families share a file.
const std::vector<std::string> kSampleFiles = {
    "PIANO",   // piano
    "BELL",    // chromatic percussion
    "ORGAN",   // organ
    "GUITAR",  // guitar
    "BASS",    // bass
    "STRINGS", // strings
    "STRINGS", // ensemble
    "LEAD",    // brass
    "LEAD",    // reed
    "ORGAN",   // pipe
    "LEAD",    // synth lead
    "PAD",     // synth pad
    "PAD",     // synth effects
    "GUITAR",  // ethnic
    "DRUMS",   // percussive
    "DRUMS",   // sound effects
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: makesamples DIR\n");
        return 1;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code error;
    std::filesystem::create_directories(dir / "SAMPLES", error);
    for (const timbres::timbre& t : timbres::all()) {
        std::filesystem::path file = dir / "SAMPLES" / (std::string(t.file) + ".XI");
        if (!saveFile(file.string(), xi::fileBytes(t.make()))) {
            return 1;
        }
    }
    return saveFile((dir / "samples.dat").string(), samplesDat(kSampleFiles)) ? 0 : 1;
}
