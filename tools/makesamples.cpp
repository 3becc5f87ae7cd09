// Writes Sonafex's instrument set into a working directory: SAMPLES/*.XI,
// synthesised here, and samples.dat, which names the file of each sample id.
//   makesamples DIR
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/timbres.h"
#include "tools/xi.h"

namespace {

// The .xi file of each sample id that smpalias.dat names, one id for each
// General MIDI family (see data/smpname.dat); related families share a file.
const char* const kSampleFiles[] = {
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
constexpr size_t kRecordSize = 8;

bool save(const std::filesystem::path& path, const std::vector<uint8_t>& content) {
    FILE* f = std::fopen(path.string().c_str(), "wb");
    bool written = f && std::fwrite(content.data(), 1, content.size(), f) == content.size();
    if (f && std::fclose(f) != 0) {
        written = false;
    }
    if (!written) {
        std::fprintf(stderr, "makesamples: cannot write %s\n", path.string().c_str());
    }
    return written;
}

// Each name left-aligned in its 8-byte record, filled with blanks.
std::vector<uint8_t> samplesDat() {
    std::vector<uint8_t> records;
    for (std::string name : kSampleFiles) {
        name.resize(kRecordSize, ' ');
        records.insert(records.end(), name.begin(), name.end());
    }
    return records;
}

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
        if (!save(file, xi::fileBytes(t.make()))) {
            return 1;
        }
    }
    return save(dir / "samples.dat", samplesDat()) ? 0 : 1;
}
