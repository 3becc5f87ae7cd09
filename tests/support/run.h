// End-to-end harness: a temporary working directory, the programs run in it
// with a scripted standard input or on a pseudo-terminal, and every file the
// directory holds afterwards. A run that hangs, or whose output carries a
// sanitizer report, is a fault of the run (harnessFault).
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/midibytes.h"

using fileMap = std::map<std::string, bytes>;
// Files to put into a directory, in order, by relative path.
using fileList = std::vector<std::pair<std::string, bytes>>;

// What goes wrong around a run (a directory or pipe that cannot be made, a
// hang, a sanitizer report, a file that differs): a test program fails the
// test, a benchmark stops. Each program that links the harness defines it.
void harnessFault(const std::string& what);

// A fresh directory, removed with everything in it when the object goes.
class tempDir {
public:
    tempDir();
    ~tempDir();
    tempDir(const tempDir&) = delete;
    tempDir& operator=(const tempDir&) = delete;

    const std::string& path() const { return root; }
    // The full path of name, a path relative to the directory.
    std::string file(const std::string& name) const;
    // Writes name (relative, directories created as needed).
    void write(const std::string& name, const bytes& content) const;
    void write(const std::string& name, const std::string& text) const;
    // Every regular file below the directory, by relative path, with its bytes.
    fileMap files() const;

private:
    std::string root;
};

bytes toBytes(const std::string& text);

// Fails the test for every file that is missing, extra or different, naming
// it and the first offset at which it differs.
void expectSameFiles(const fileMap& actual, const fileMap& expected);

// The converter of this program's build; each program that runs one names it.
extern const char* const kConvert;
inline constexpr int kRunTimeout = 30;  // seconds; sanitizer builds are slow

struct runResult {
    std::string out;   // standard output; on a terminal, all the screen showed
    std::string err;   // standard error (empty on a terminal)
    int status = -1;   // exit status; -1 when a signal ended the program
    int signal = 0;    // the signal that ended it, 0 when it exited
};

// Runs program with no arguments in dir, input as its whole standard input;
// prepare, when given, runs in the child just before the program starts (a
// resource limit, a signal to ignore, a umask).
runResult runProgram(const std::string& program, const tempDir& dir, const std::string& input,
                     const std::function<void()>& prepare = {});

// The program on a pseudo-terminal: keys are typed as a user types them,
// the screen is read as it fills, and the terminal's mode can be looked at
// while the program runs and after it has ended.
class terminalSession {
public:
    terminalSession(const std::string& program, const tempDir& dir);
    ~terminalSession();
    terminalSession(const terminalSession&) = delete;
    terminalSession& operator=(const terminalSession&) = delete;

    // Waits until the screen shows text; fails the test when it never does.
    bool waitFor(const std::string& text);
    // Waits until line editing is on (or off); fails the test when it never is.
    bool waitForLineMode(bool on);
    void type(const std::string& keys);
    void sendSignal(int sig);
    termios mode() const;
    // Waits for the program's end.
    runResult finish();

private:
    bool waitUntil(const std::function<bool()>& done, const std::string& what);
    void readScreen(int timeoutMs);

    int master = -1;
    int slave = -1;
    pid_t child = -1;
    std::string screen;
    runResult result;
};

bool sameMode(const termios& a, const termios& b);

// The dialogue as the program prints it, for comparing whole outputs.
inline const std::string kBanner =
    "Sonafex 1.20\nConverts MIDI files to FastTracker XM files\n\nEnter MIDI input file name:\n";
inline const std::string kRowsQuestion = "Enter number of rows per quarter note (8 recommended): ";
inline const std::string kOctavesQuestion =
    "Enter number of octaves to transpose (e.g. -1 for 1 octave down): ";
inline const std::string kNoTranspose = "No transposition will be made.\n";
inline const std::string kRowsLow = "Illegal number entered - 8 channels will be used.\n";
inline const std::string kRowsHigh = "Illegal value entered - maximum value of 32 will be used.\n";
inline const std::string kPass1 = "Processing MIDI file - Pass 1...\n";
// A song that holds more than 32 notes at once ends pass 1 with this.
inline const std::string kChannelLimit =
    "The FastTracker XM format only allows up to 32 channels, but the specified\n"
    "MIDI file uses more than that. This MIDI file cannot be converted into\n"
    "XM format. This is a limitation in the XM format, not in Sonafex.\n";

std::string outputQuestion(const std::string& defaultName);
std::string overwriteQuestion(const std::string& name);
// The line end that closes the overwrite check, then the numeric questions,
// each followed by what the program answers to its reply.
std::string questions(const std::string& rowsReply, const std::string& octavesReply);
// The whole output up to the first pass, for a run with no overwrite question.
std::string dialogue(const std::string& defaultName, const std::string& rowsReply = "",
                     const std::string& octavesReply = kNoTranspose);
// The pattern messages of a conversion that begins that many patterns,
// from the module header to the count.
std::string patternMessages(int begun);

// The overwrite key as convert16 echoes it, marked in an expected output;
// forThisBuild turns the marks into what this build shows (nothing in
// convert32, which reads the key with the line and does not echo it).
std::string echo(char key);
std::string forThisBuild(const std::string& out);

// A song at division 96 whose notes, on MIDI channel 0, all begin at tick 0
// and end together a quarter note later.
bytes chordSong(const std::vector<uint8_t>& notes);
// count MIDI notes from first up, one semitone apart.
std::vector<uint8_t> notesFrom(uint8_t first, int count);

// A minimal valid data set: smpalias.dat, smpname.dat, samples.dat and
// SAMPLES/00.XI, every program playing sample id = program from 00.XI.
void putMinimalData(const tempDir& dir);
// The .xi file of that set: one sample of a few bytes.
bytes minimalXi();
