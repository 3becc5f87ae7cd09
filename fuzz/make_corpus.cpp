// Writes the fuzz targets' seed corpus from the project's own generators:
//   fuzz_corpus DATA_DIR OUT_DIR
// DATA_DIR holds a working data set (smpalias.dat, smpname.dat, samples.dat,
// SAMPLES/*.XI); OUT_DIR receives reader/ (MIDI files) and convert/ (bundles).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/bundle.h"
#include "support/largemidi.h"

namespace fs = std::filesystem;

namespace {

// The name becomes the stem of the song's file names in both output directories.
struct seedSong {
    const char* name;
    bytes song;
};

// The first entry matters beyond its place in the list: main pairs it with every dialogue in
// kDialogues.
std::vector<seedSong> songs() {
    track melody;
    melody.program(0, 0, 5).noteOn(0, 0, 60, 100).noteOff(96, 0, 60).tempo(0, 400000)
        .noteOn(10, 1, 64, 1).noteOn(0, 1, 64, 127).noteOff(200, 1, 64).noteOff(0, 1, 64);
    return {
        {"melody", smf(0, 96, {melody})},
        {"many_tracks", manyTrackSong(6, 8)},
        {"tempo_changes", tempoChangeSong(12, 2)},
        {"held_notes", heldNotesSong(4, 2)},
        {"running_status", runningStatusSong(40)},
        {"long_song", songOfRows(130)},
        {"format2", smf(2, 96, {melody})},
        {"smpte", smf(1, 0xE728, {melody})},
        {"no_notes", smf(1, 96, {track().tempo(0, 500000)})},
    };
}

// Answers after the input name, each with the file that exists beforehand
// (none when its path is empty).
struct seedDialogue {
    const char* name;
    std::string outputName;
    const char* existing;
    // The text may hold more than the yes or no, as in "y 16", where the next answer follows on
    // the same line.
    const char* overwrite;
};

const seedDialogue kDialogues[] = {
    {"typed_name", "out", "", ""},
    {"overwrite_yes", "", "song.xm", "Y"},
    {"overwrite_other_case", "SONG.XM", "song.xm", "y"},
    {"overwrite_no", "out", "out.xm", "N"},
    {"overwrite_empty", "", "song.xm", ""},
    {"overwrite_then_rows", "", "song.xm", "y 16"},
    {"input_itself", kBundleSong, "", ""},
    {"input_itself_dos", ".\\SONG.MID", "", ""},
    {"into_directory", "SAMPLES\\out.xm", "", ""},
    {"overwrite_in_directory", "samples\\OLD.XM", "SAMPLES/old.xm", "y"},
    {"output_is_directory", "dir.xm", "dir.xm/x", ""},
    {"name_too_long", std::string(79, 'a'), "", ""},
};

// The data files, 00.XI and the smallest other instrument of the set.
std::vector<bundleFile> dataFiles(const fs::path& dir) {
    std::vector<bundleFile> files;
    for (const char* name : {"smpalias.dat", "smpname.dat", "samples.dat"}) {
        files.push_back({name, readFile((dir / name).string())});
    }
    // Stays empty until an entry other than 00.XI turns up. With other sizes of 900, 400 and 600
    // bytes met in that order, the 900 is taken first, the 400 replaces it and the 600 does not.
    // Of equal sizes the first met stays, and directory order is unspecified.
    fs::path smallest;
    for (const fs::directory_entry& e : fs::directory_iterator(dir / "SAMPLES")) {
        std::string name = e.path().filename().string();
        if (name == "00.XI") {
            // The match is exact in letter case; an entry spelled otherwise competes for the
            // smallest place instead.
            files.push_back({"SAMPLES/00.XI", readFile(e.path().string())});
        } else if (smallest.empty() || e.file_size() < fs::file_size(smallest)) {
            // The empty test has to come first, because file_size throws on a path that names no
            // file.
            smallest = e.path();
        }
    }
    // Nothing is added when the directory holds only 00.XI.
    if (!smallest.empty()) {
        files.push_back({"SAMPLES/" + smallest.filename().string(), readFile(smallest.string())});
    }
    return files;
}

void save(const fs::path& path, const bytes& content) {
    writeWholeFile(path.string(), content.data(), content.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_corpus DATA_DIR OUT_DIR\n");
        return 2;
    }
    fs::path out = argv[2];
    // Directories that already exist are accepted, so a second run can write into the same
    // OUT_DIR.
    fs::create_directories(out / "reader");
    fs::create_directories(out / "convert");
    // Read once here and copied into each bundle below.
    std::vector<bundleFile> data = dataFiles(argv[1]);
    // Numeric answers, the recommended ones first.
    const int answers[][2] = {{8, 0}, {1, -4}, {32, 4}, {0, 9}, {40, -9}, {3, 1}};
    std::vector<seedSong> all = songs();
    // Runs on through both loops, so no two bundles share a file name: 9 songs with 6 answer pairs
    // take 0 to 53, and the dialogues start at 54_typed_name.
    int n = 0;
    for (const seedSong& s : all) {
        // The reader target takes the bare MIDI bytes, so one file per song is enough; the answers
        // only vary the bundles.
        save(out / "reader" / (std::string(s.name) + ".mid"), s.song);
        for (const auto& answer : answers) {
            bundle b;
            b.rows = answer[0];
            b.octaves = answer[1];
            b.files = data;
            b.files.push_back({kBundleSong, s.song});
            save(out / "convert" / (std::to_string(n++) + "_" + s.name), packBundle(b));
        }
    }
    // The answers about the output file, with the first song.
    const bytes older = {'o', 'l', 'd'};
    // Rows and octaves are not set here and keep the values a new bundle has.
    for (const seedDialogue& d : kDialogues) {
        bundle b;
        b.outputName = d.outputName;
        b.overwrite = d.overwrite;
        b.files = data;
        b.files.push_back({kBundleSong, all.front().song});
        // The path must be an empty string, not null, when there is no such file, since its first
        // character is read. A path like dir.xm/x is how the output name comes to belong to a
        // directory.
        if (*d.existing != '\0') b.files.push_back({d.existing, older});
        save(out / "convert" / (std::to_string(n++) + "_" + d.name), packBundle(b));
    }
    return 0;
}
