// The console dialogue end to end: the real program in a fresh directory,
// answers on standard input, the whole standard output, the exit status and
// every file afterwards. Most cases end at a MIDI file the program refuses,
// which leaves the output name as it was, so the dialogue alone is under
// test; the cases of names convert a song without notes.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/profile.h"
#include "support/run.h"
#include "tools/midibytes.h"

namespace {

const std::string kAborted = "Program aborted.\n";
const std::string kNoName = "No file name entered - program aborted.\n";
const std::string kInvalid = "Invalid MIDI file format.\n";
const std::string kFormat2 = kInvalid + "Sonafex does not support time-asynchronus MIDI tracks.\n";
const std::string kSmpte = kInvalid + "Sonafex does not support absolute timeframe MIDI files.\n";
const std::string kTooSmall =
    kInvalid + "The MIDI file's division is too small for that many rows per quarter note.\n";

std::string tooLong(const std::string& name) {
    return "File name too long - " + name + "\n";
}

// The same, for a run that overwrites song.xm after the answer key.
std::string overwriting(char key, const std::string& rowsReply = "") {
    return kBanner + outputQuestion("song.xm") + overwriteQuestion("song.xm") + echo(key) +
           questions(rowsReply, kNoTranspose);
}

const bytes kFormat2File = smf(2, 96, {track().noteOn(0, 0, 60, 100).noteOff(96, 0, 60)});
const bytes kOld = toBytes("old module");

// A song without notes converts to its header and the credit instruments.
const bytes kSilent = smf(0, 96, {track()});
const std::string kConverted = kPass1 + "Using 0 channels in XM file.\n" + patternMessages(1) + "\n";

// The module of kSilent under a typed output name, which its header carries.
bytes silentAs(const std::string& name) {
    static const bytes module = [] {
        tempDir dir;
        putMinimalData(dir);
        dir.write("song.mid", kSilent);
        EXPECT_EQ(runProgram(kConvert, dir, "song\n\n8\n0\n").status, 0);
        return readFile(dir.file("song.xm"));
    }();
    bytes named = module;
    std::fill(named.begin() + 17, named.begin() + 37, 0);
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 20), named.begin() + 17);
    return named;
}

bytes withDivision(uint16_t format, uint16_t division) {
    return smf(format, division, {track().noteOn(0, 0, 60, 100).noteOff(96, 0, 60)});
}

// Skipped events take the track's time past 2^32 after a note at tick 0 and
// its note-off at 960; counted modulo 2^32 the next note lay at tick 944,
// behind the rows already written, and pass 2 failed its delay check.
bytes wrappedTime() {
    track t = track().tempo(0, 500000).noteOn(0, 0, 60, 100).noteOff(960, 0, 60);
    for (int i = 0; i < 16; ++i) {
        t.text(0x0FFFFFFF, "");
    }
    return smf(0, 96, {t.noteOn(0, 0, 62, 100).noteOff(96, 0, 62)});
}

const bytes kWrappedTime = wrappedTime();

// How a run ends, where convert16 differs from convert32 beyond the echo.
struct outcome {
    std::string out;
    int status;
    int signal;
};

struct DialogueCase {
    const char* what;
    fileList before;  // besides the data set
    std::string input;
    std::string out;  // the whole standard output, the overwrite echo marked
    int status;
    fileList after;   // files created or changed by the run
    std::optional<outcome> ends16 = std::nullopt;
    int signal = 0;
};

const std::string k79 = std::string(77, 'n') + ".x";   // 79 characters
const std::string k75 = std::string(75, 'w');           // 79 with ".mid"
const std::string kDot77 = std::string(77, 'd') + ".m"; // its default is 80
const std::string k78 = std::string(76, 'o') + ".x";    // the longest line that fits
const std::string k76 = std::string(76, 'p');           // 79 with ".xm"

std::vector<DialogueCase> dialogueCases() {
    return {
        // Input and default names.
        {"name without a dot gets .mid, default .xm", {{"song.mid", kSilent}},
         "song\n\n8\n0\n",
         dialogue("song.xm") + kConverted, 0, {{"song.xm", silentAs("song.xm")}}},
        {"typed name without a dot gets .xm", {{"song.mid", kSilent}}, "song.mid\nout\n8\n0\n",
         dialogue("song.xm") + kConverted, 0, {{"out.xm", silentAs("out.xm")}}},
        {"default is cut at the first dot", {{"my.song.mid", kSilent}},
         "my.song.mid\n\n8\n0\n",
         dialogue("my.xm") + kConverted, 0, {{"my.xm", silentAs("my.xm")}}},
        {"leading dot gives .xm", {{".hidden", kSilent}}, ".hidden\n\n8\n0\n",
         dialogue(".xm") + kConverted, 0, {{".xm", silentAs(".xm")}}},
        {"dot in the directory part", {{"sub.d/song", kSilent}}, "sub.d\\song\n\n8\n0\n",
         dialogue("sub.xm") + kConverted, 0, {{"sub.xm", silentAs("sub.xm")}}},
        {"empty lines before the name, rest of its line dropped", {{"song.mid", kSilent}},
         "\n\n   song more words\n\n8\n0\n",
         dialogue("song.xm") + kConverted, 0, {{"song.xm", silentAs("song.xm")}}},
        {"a rest beyond 80 characters answers the output question", {{"song.mid", kSilent}},
         "song" + std::string(80, ' ') + "spill\n8\n0\n",
         dialogue("song.xm") + kConverted, 0, {{"spill.xm", silentAs("spill.xm")}}},
        {"DOS names in either case", {{"Songs/Song.Mid", kSilent}},
         "SONGS\\SONG\nsongs\\OUT\n8\n0\n",
         dialogue("SONGS\\SONG.xm") + kConverted, 0,
         {{"Songs/OUT.xm", silentAs("songs\\OUT.xm")}}},
        {"blanks around a typed name stay", {{"song.mid", kSilent}}, "song\n out \n8\n0\n",
         dialogue("song.xm") + kConverted, 0, {{" out .xm", silentAs(" out .xm")}}},
        {"missing input named with .mid", {}, "nosuch\n\n8\n0\n",
         kBanner + "File not found - nosuch.mid\n", 1, {}},
        {"output that cannot be created", {{"song.mid", kFormat2File}}, "song\nnodir\\out.xm\n",
         kBanner + outputQuestion("song.xm") + "\nCan't open file nodir\\out.xm.\n" +
             "Check disk space and write permission.\n",
         1, {}},

        // Names that do not fit the 79-character buffers, and the longest that do.
        {"input word of 80 characters", {}, k79 + "z\n", kBanner + tooLong(k79 + "z"), 1, {}},
        {"input word of 76 characters without a dot", {}, k75 + "w\n",
         kBanner + tooLong(k75 + "w.mid"), 1, {}},
        {"input word of 75 characters without a dot", {{k75 + ".mid", kSilent}},
         k75 + "\n\n8\n0\n", dialogue(k75 + ".xm") + kConverted, 0,
         {{k75 + ".xm", silentAs(k75 + ".xm")}}},
        {"default name of 80 characters", {{kDot77, kFormat2File}}, kDot77 + "\n\n",
         kBanner + tooLong(std::string(77, 'd') + ".xm"), 1, {}},
        {"output line of 79 characters", {{"song.mid", kFormat2File}}, "song\n" + k79 + "\n",
         kBanner + outputQuestion("song.xm") + tooLong(k79), 1, {}},
        {"output line of 78 characters", {{"song.mid", kSilent}}, "song\n" + k78 + "\n8\n0\n",
         dialogue("song.xm") + kConverted, 0, {{k78, silentAs(k78)}}},
        {"output name of 77 characters without a dot", {{"song.mid", kFormat2File}},
         "song\n" + k76 + "p\n", kBanner + outputQuestion("song.xm") + tooLong(k76 + "p.xm"), 1,
         {}},
        {"output name of 76 characters without a dot", {{"song.mid", kSilent}},
         "song\n" + k76 + "\n8\n0\n",
         dialogue("song.xm") + kConverted, 0,
         {{k76 + ".xm", silentAs(k76 + ".xm")}}},

        // Answers with DOS line ends: "\r\n" is one line end, a lone "\r" a character.
        {"CRLF answers take the default", {{"song.mid", kSilent}}, "song\r\n\r\n8\r\n0\r\n",
         dialogue("song.xm") + kConverted, 0, {{"song.xm", silentAs("song.xm")}}},
        {"CRLF after a typed name", {{"song.mid", kSilent}}, "song\r\nout.xm\r\n8\r\n0\r\n",
         dialogue("song.xm") + kConverted, 0, {{"out.xm", silentAs("out.xm")}}},
        {"CRLF after an output line of 78 characters", {{"song.mid", kSilent}},
         "song\r\n" + k78 + "\r\n8\r\n0\r\n", dialogue("song.xm") + kConverted, 0, {{k78, silentAs(k78)}}},
        {"CRLF counts once in the 80 characters after the input word",
         {{"song.mid", kSilent}}, "song" + std::string(79, ' ') + "\r\nspill\r\n8\r\n0\r\n",
         dialogue("song.xm") + kConverted, 0, {{"spill.xm", silentAs("spill.xm")}}},
        {"a lone CR stays in the name", {{"song.mid", kSilent}}, "song\r\nab\rc\r\n8\r\n0\r\n",
         dialogue("song.xm") + kConverted, 0, {{"ab\rc.xm", silentAs("ab\rc.xm")}}},
        {"CRLF after y overwrites the typed name", {{"song.mid", kSilent}, {"song.xm", kOld}},
         "song\r\nsong.xm\r\ny\r\n8\r\n0\r\n", overwriting('y') + kConverted, 0, {{"song.xm", silentAs("song.xm")}}},
        {"CRLF alone at the overwrite question keeps the file",
         {{"song.mid", kFormat2File}, {"song.xm", kOld}}, "song\r\n\r\n\r\n8\r\n0\r\n",
         kBanner + outputQuestion("song.xm") + overwriteQuestion("song.xm") + echo('\n') +
             kAborted,
         1, {}},
        {"a directory is no input file", {{"song.mid/inside", kFormat2File}}, "song\n\n8\n0\n",
         kBanner + "File not found - song.mid\n", 1, {}},

        // The end of the input.
        {"no input at all", {}, "", kBanner + kNoName, 1, {}},
        {"input ends before the output line", {{"song.mid", kFormat2File}}, "song",
         kBanner + outputQuestion("song.xm") + kNoName, 1, {}},
        {"input ends at the overwrite question", {{"song.mid", kFormat2File}, {"song.xm", kOld}},
         "song\n\n", kBanner + outputQuestion("song.xm") + overwriteQuestion("song.xm") + kAborted,
         1, {}},
        {"input ends at the numeric questions", {{"song.mid", kFormat2File}}, "song\n\n",
         dialogue("song.xm", kRowsLow) +
             kFormat2,
         1, {}},

        // The overwrite question.
        {"y overwrites", {{"song.mid", kFormat2File}, {"song.xm", kOld}}, "song\n\ny\n8\n0\n",
         overwriting('y') + kFormat2, 1, {}},
        {"Y overwrites", {{"song.mid", kFormat2File}, {"song.xm", kOld}}, "song\n\nY\n8\n0\n",
         overwriting('Y') + kFormat2, 1, {}},
        {"N keeps the file", {{"song.mid", kFormat2File}, {"song.xm", kOld}}, "song\n\nN\n8\n0\n",
         kBanner + outputQuestion("song.xm") + overwriteQuestion("song.xm") + echo('N') + kAborted,
         1, {}},
        {"an empty answer keeps the file", {{"song.mid", kFormat2File}, {"song.xm", kOld}},
         "song\n\n\n8\n0\n",
         kBanner + outputQuestion("song.xm") + overwriteQuestion("song.xm") + echo('\n') +
             kAborted,
         1, {}},
        {"y 16 overwrites and answers the rows question",
         {{"song.mid", withDivision(0, 15)}, {"song.xm", kOld}}, "song\n\ny 16\n0\n",
         overwriting('y') + kTooSmall, 1, {}},
        {"yes overwrites and the rows question reads es",
         {{"song.mid", kFormat2File}, {"song.xm", kOld}}, "song\n\nyes\n8\n0\n",
         overwriting('y', kRowsLow) + kFormat2, 1, {}},
        {"the input itself is never the output", {{"song.mid", kFormat2File}},
         "song\nSONG.MID\ny\n8\n0\n",
         kBanner + outputQuestion("song.xm") + "File SONG.MID is the MIDI input file. " +
             "Program aborted.\n",
         1, {}},

        // Rows and octaves.
        {"rows 0, octaves 7", {{"song.mid", kFormat2File}}, "song\n\n0\n7\n",
         dialogue("song.xm", kRowsLow, "Transposing 4 octave(s) up.\n") + kFormat2, 1, {}},
        {"rows -3, octaves -9", {{"song.mid", kFormat2File}}, "song\n\n-3\n-9\n",
         dialogue("song.xm", kRowsLow, "Transposing 4 octave(s) down.\n") + kFormat2, 1, {}},
        {"rows 33, octaves -1", {{"song.mid", kFormat2File}}, "song\n\n33\n-1\n",
         dialogue("song.xm", kRowsHigh, "Transposing 1 octave(s) down.\n") + kFormat2, 1, {}},
        {"rows 1, octaves 2", {{"song.mid", kFormat2File}}, "song\n\n1\n2\n",
         dialogue("song.xm", "", "Transposing 2 octave(s) up.\n") + kFormat2, 1, {}},
        {"rows 32 are taken silently", {{"song.mid", withDivision(0, 31)}}, "song\n\n32\n0\n",
         dialogue("song.xm") + kTooSmall, 1, {}},
        {"rows that are not a number", {{"song.mid", kFormat2File}}, "song\n\nabc\n3\n",
         dialogue("song.xm", kRowsLow) + kFormat2, 1, {}},
        // convert16's answer overflows 16 bits, which fails the stream, so
        // the octaves question reads nothing.
        {"rows beyond 16 bits", {{"song.mid", kFormat2File}}, "song\n\n70000\n1\n",
         dialogue("song.xm", kRowsHigh, "Transposing 1 octave(s) up.\n") + kFormat2, 1,
         {}, outcome{dialogue("song.xm", kRowsHigh) + kFormat2, 1, 0}},

        // MIDI files that are refused after the questions.
        {"SMPTE division", {{"song.mid", withDivision(1, 0xE728)}}, "song\n\n8\n0\n",
         dialogue("song.xm") + kSmpte, 1, {}},
        {"format 2 with SMPTE division", {{"song.mid", withDivision(2, 0xE728)}}, "song\n\n8\n0\n",
         dialogue("song.xm") + kFormat2, 1, {}},
        // convert16 cannot allocate the empty track chunk that the file's end gives.
        {"empty file", {{"song.mid", {}}}, "song\n\n8\n0\n", dialogue("song.xm") + kFormat2, 1,
         {}, outcome{dialogue("song.xm") + "Not enough memory!\n", -1, SIGABRT}},
        {"header too short for its division",
         {{"song.mid", chunk("MThd", be16(0) + be16(1)) + track().chunk()}},
         "song\n\n8\n0\n",
         dialogue("song.xm") + kInvalid + "The MIDI file's header is too short.\n", 1, {}},
        {"delta time beyond the format",
         {{"song.mid", smf(0, 96, {track().event(0xFFFFFFFF, {0x90, 60, 100})})}}, "song\n\n8\n0\n",
         dialogue("song.xm") + kInvalid +
             "The MIDI file holds a delta time beyond the MIDI format's range.\n",
         1, {}},
        {"event too late", {{"song.mid", smf(0, 96, {track().noteOn(0x7FFFFFFF, 0, 60, 100)})}},
         "song\n\n8\n0\n",
         dialogue("song.xm") + kInvalid +
             "The MIDI file holds events too late for Sonafex to convert.\n",
         1, {}},
        {"event whose time passes 32 bits", {{"song.mid", kWrappedTime}}, "song\n\n8\n0\n",
         dialogue("song.xm") + kInvalid +
             "The MIDI file holds events too late for Sonafex to convert.\n",
         1, {}},
        {"division 0", {{"song.mid", withDivision(1, 0)}}, "song\n\n8\n0\n",
         dialogue("song.xm") + kTooSmall, 1, {}},
        {"division below the rows", {{"song.mid", withDivision(0, 7)}}, "song\n\n0\n0\n",
         dialogue("song.xm", kRowsLow) + kTooSmall, 1, {}},
        {"more tracks than convert16 holds", {{"song.mid", headerChunk(1, 1561, 0)}},
         "song\n\n8\n0\n", dialogue("song.xm") + kTooSmall, 1, {},
         outcome{dialogue("song.xm") + kInvalid +
                       "The MIDI file has more tracks than Sonafex can hold.\n",
                   1, 0}},

        {"33 channels at once", {{"song.mid", chordSong(notesFrom(30, 33))}}, "song\n\n8\n0\n",
         dialogue("song.xm") + kPass1 + kChannelLimit, 1, {}},

        // The bank is built before the banner.
        {"damaged sample alias file", {{"smpalias.dat", toBytes("Sample Alias File\n")}},
         "song\n\n8\n0\n", "Error in sample alias file SMPALIAS.DAT\n", -1, {}, std::nullopt,
         SIGABRT},
    };
}

TEST(Dialogue, EveryAnswerAndRefusal) {
    for (const DialogueCase& c : dialogueCases()) {
        SCOPED_TRACE(c.what);
        tempDir dir;
        putMinimalData(dir);
        for (const auto& [name, content] : c.before) {
            dir.write(name, content);
        }
        fileMap expectedFiles = dir.files();
        for (const auto& [name, content] : c.after) {
            expectedFiles[name] = content;
        }
        runResult r = runProgram(kConvert, dir, c.input);
        outcome expected{forThisBuild(c.out), c.status, c.signal};
        if (profile::kIs16Bit && c.ends16) {
            expected = *c.ends16;
        }
        EXPECT_EQ(r.out, expected.out);
        EXPECT_EQ(r.status, expected.status);
        EXPECT_EQ(r.signal, expected.signal);
        expectSameFiles(dir.files(), expectedFiles);
    }
}

// On a terminal, to the screen: line ends as the terminal shows them.
std::string onScreen(const std::string& text) {
    std::string shown;
    for (char c : text) {
        shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return shown;
}

// Every file a terminal session needs; true, so that it can stand as a
// member initialised before the session starts the program.
bool prepareTerminalDir(const tempDir& dir) {
    putMinimalData(dir);
    dir.write("song.mid", kFormat2File);
    dir.write("song.xm", kOld);
    return true;
}

class Terminal : public ::testing::Test {
protected:
    // Answers the name questions and waits for the overwrite question, with
    // the terminal's mode as it was before; convert16 has its key mode set.
    void reachOverwriteQuestion() {
        ASSERT_TRUE(session.waitFor(onScreen(kBanner)));
        before = session.mode();
        session.type("song\n\n");
        ASSERT_TRUE(session.waitFor(overwriteQuestion("song.xm")));
        ASSERT_TRUE(session.waitForLineMode(!profile::kOverwriteSingleKey));
    }

    tempDir dir;
    bool prepared = prepareTerminalDir(dir);
    terminalSession session{kConvert, dir};
    termios before{};
};

TEST_F(Terminal, OverwriteKeyIsTakenAsTheBuildReadsItAndTheModeIsKept) {
    reachOverwriteQuestion();
    // convert16 takes the key alone and echoes it; convert32 waits for the
    // line, which the terminal echoes.
    session.type(profile::kOverwriteSingleKey ? "y" : "y\n");
    std::string answer = profile::kOverwriteSingleKey ? "y\r\n" : "y\r\n\r\n";
    ASSERT_TRUE(session.waitFor(overwriteQuestion("song.xm") + answer + kRowsQuestion));
    EXPECT_TRUE(sameMode(session.mode(), before));
    session.type("8\n0\n");
    runResult r = session.finish();
    std::string end = onScreen(kOctavesQuestion + kNoTranspose + kFormat2);
    EXPECT_NE(r.out.find(end), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(sameMode(session.mode(), before));
    EXPECT_EQ(dir.files()["song.xm"], kOld);
}

TEST_F(Terminal, AnInterruptDuringTheKeyRestoresTheMode) {
    if (!profile::kOverwriteSingleKey) {
        GTEST_SKIP() << "only convert16 sets the terminal's mode";
    }
    reachOverwriteQuestion();
    session.type("\x03");  // Ctrl-C
    runResult r = session.finish();
    EXPECT_EQ(r.signal, SIGINT);
    EXPECT_TRUE(sameMode(session.mode(), before));
    EXPECT_EQ(dir.files()["song.xm"], kOld);
}

TEST_F(Terminal, TerminationDuringTheKeyRestoresTheMode) {
    if (!profile::kOverwriteSingleKey) {
        GTEST_SKIP() << "only convert16 sets the terminal's mode";
    }
    reachOverwriteQuestion();
    session.sendSignal(SIGTERM);
    runResult r = session.finish();
    EXPECT_EQ(r.signal, SIGTERM);
    EXPECT_TRUE(sameMode(session.mode(), before));
}

}  // namespace
