// The run driver: the console dialogue, then the stages of one conversion in
// their fixed order. Every refusal ends the run where it is met.
//
// The answers are one stream of characters, read in text mode: the input
// word and the numbers come through std::cin, the output line and the
// overwrite key through C's stdin, and the two take turns on one stream
// because std::cin reads through C's stdin (dosTextInput).
//
// <iostream> comes first: its streams must exist before the bank below is
// built, since building it can print.
#include <iostream>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "convert/conversion.h"
#include "convert/modulefile.h"
#include "convert/project.h"
#include "convert/samplebank.h"
#include "convert/state.h"
#include "midi/midi.h"
#include "platform/dos.h"
#include "platform/profile.h"
#include "platform/replace.h"

sampleBank bank;

namespace {

// Each name buffer holds 79 characters and the NUL.
constexpr size_t kNameSize = 80;
// What is left of the input name's line is dropped up to this many characters.
constexpr std::streamsize kRestOfLine = 80;
constexpr profile::Int kDefaultRows = 8;
constexpr profile::Int kMaxRows = 32;
constexpr profile::Int kMaxOctaves = 4;
constexpr uint16_t kSmpteDivision = 0x8000;

constexpr const char* kInvalidMidi = "Invalid MIDI file format.";
constexpr const char* kNoFileName = "No file name entered - program aborted.";

// Why a file that reads as a Standard MIDI File cannot be converted.
const char* reasonFor(midiFault fault) {
    switch (fault) {
    case midiFault::shortHeader:
        return "The MIDI file's header is too short.";
    case midiFault::tooManyTracks:
        return "The MIDI file has more tracks than Sonafex can hold.";
    case midiFault::badDelta:
        return "The MIDI file holds a delta time beyond the MIDI format's range.";
    case midiFault::lateEvent:
        return "The MIDI file holds events too late for Sonafex to convert.";
    case midiFault::none:
        break;
    }
    return nullptr;
}

// The input name, and from the output-name question on the output name.
char fileName[kNameSize];
char defaultName[kNameSize];

// Ends the run with these lines, each followed by a line end.
[[noreturn]] void refuse(std::initializer_list<std::string> lines) {
    for (const std::string& line : lines) {
        std::cout << line << std::endl;
    }
    std::exit(1);
}

[[noreturn]] void refuseMidi(const char* reason) {
    refuse({kInvalidMidi, reason});
}

// Copies name into a name buffer, or ends the run when it does not fit.
void storeName(char* buffer, const std::string& name) {
    if (name.size() >= kNameSize) {
        refuse({"File name too long - " + name});
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
}

bool hasDot(const std::string& name) {
    return name.find('.') != std::string::npos;
}

void startRun() {
    rowTime = 0;
    clearNotes();
    patternBuf = nullptr;
}

void printBanner() {
    std::cout << "Sonafex " << kVersion << std::endl
              << "Converts MIDI files to FastTracker XM files" << std::endl
              << std::endl
              << "Enter MIDI input file name:" << std::endl;
}

FILE* openInput() {
    std::string word;
    if (!(std::cin >> word)) {
        refuse({kNoFileName});
    }
    std::cin.ignore(kRestOfLine, '\n');
    storeName(fileName, hasDot(word) ? word : word + ".mid");
    FILE* in = dosOpen(fileName, "rb", dosFiles::anyButDirectory);
    if (in == nullptr) {
        refuse({std::string("File not found - ") + fileName});
    }
    return in;
}

// The input name cut at its first dot, with ".xm".
void makeDefaultName() {
    std::string name = fileName;
    storeName(defaultName, name.substr(0, name.find('.')) + ".xm");
}

void askOutputName() {
    std::cout << "Enter XM output file name [" << defaultName << "]:" << std::endl;
    if (std::fgets(fileName, kNameSize, stdin) == nullptr) {
        refuse({kNoFileName});
    }
    char* lineEnd = std::strchr(fileName, '\n');
    if (lineEnd != nullptr) {
        *lineEnd = '\0';
    } else if (std::strlen(fileName) == kNameSize - 1) {
        refuse({std::string("File name too long - ") + fileName});
    }
    if (fileName[0] == '\0') {
        std::strcpy(fileName, defaultName);
    }
    if (!hasDot(fileName)) {
        storeName(fileName, std::string(fileName) + ".xm");
    }
}

int readOverwriteAnswer() {
    return profile::kOverwriteSingleKey ? dosReadKey() : std::getchar();
}

[[noreturn]] void refuseOutput() {
    refuse({std::string("Can't open file ") + fileName +
            ".\nCheck disk space and write permission."});
}

// An existing output file is overwritten only when the user says so, and
// never when it is the MIDI file itself, which would be emptied unread. A
// name that leads to anything but a regular file is no module's place.
void checkOverwrite(FILE* in) {
    dosEntry entry = dosLookup(fileName);
    if (entry == dosEntry::other) {
        refuseOutput();
    }
    if (entry == dosEntry::file) {
        if (dosSameFile(in, fileName)) {
            refuse({std::string("File ") + fileName + " is the MIDI input file. Program aborted."});
        }
        std::cout << "File " << fileName << " already exists. Overwrite? (Y/N) " << std::flush;
        if (std::toupper(readOverwriteAnswer()) != 'Y') {
            std::cout << "Program aborted.\n";
            std::exit(1);
        }
    }
    std::cout << std::endl;
}

FILE* createOutput() {
    FILE* out = createModule(fileName);
    if (out == nullptr) {
        refuseOutput();
    }
    return out;
}

// An answer that is not a number reads as 0 and leaves the stream failed,
// so the octaves question that follows reads nothing.
void askRows() {
    std::cout << "Enter number of rows per quarter note (8 recommended): ";
    std::cin >> rowsPerQuarter;
    if (rowsPerQuarter <= 0) {
        std::cout << "Illegal number entered - 8 channels will be used.\n";
        rowsPerQuarter = kDefaultRows;
    }
    if (rowsPerQuarter > kMaxRows) {
        std::cout << "Illegal value entered - maximum value of 32 will be used.\n";
        rowsPerQuarter = kMaxRows;
    }
}

void askOctaves() {
    std::cout << "Enter number of octaves to transpose (e.g. -1 for 1 octave down): ";
    std::cin >> transpose;
    transpose = std::clamp<profile::Int>(transpose, -kMaxOctaves, kMaxOctaves);
    if (transpose == 0) {
        std::cout << "No transposition will be made.\n";
    } else {
        std::cout << "Transposing " << std::abs(transpose) << " octave(s) "
                  << (transpose > 0 ? "up" : "down") << ".\n";
    }
}

void readMidi(midiFile& midi, FILE* in) {
    midi.read(in);
    std::fclose(in);
}

// A header too short to hold its words is refused before its format is
// looked at, since what it holds may read as a valid format.
void acceptMidi(midiFile& midi) {
    midiFault fault = midi.fault();
    if (fault == midiFault::shortHeader) {
        refuseMidi(reasonFor(fault));
    }
    int16_t format = midi.getHeader().format();
    if (format != 0 && format != 1) {
        refuseMidi("Sonafex does not support time-asynchronus MIDI tracks.");
    }
    uint16_t division = midi.getHeader().division();
    if ((division & kSmpteDivision) != 0) {
        refuseMidi("Sonafex does not support absolute timeframe MIDI files.");
    }
    if (fault != midiFault::none) {
        refuseMidi(reasonFor(fault));
    }
    // Rows of no ticks would never move past an event.
    if (ticksPerRow(division) == 0) {
        refuseMidi("The MIDI file's division is too small for that many rows per quarter note.");
    }
}

}  // namespace

int main() {
    dosTextInput();
    midiFile midi;
    startRun();
    printBanner();
    FILE* in = openInput();
    makeDefaultName();
    askOutputName();
    checkOverwrite(in);
    FILE* out = createOutput();
    askRows();
    askOctaves();
    readMidi(midi, in);
    acceptMidi(midi);
    convertMidi(midi, out, fileName);
    return 0;
}
