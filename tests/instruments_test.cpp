/*
 * Checks what a sampleBank appends to a module: one XM instrument for each .xi file in use, then
 * twelve credit entries. A test writes .xi files into the fixture's directory, and append() asks
 * the bank for programs, saves behind a known prefix and returns the bytes after it; save() adds
 * the printed text. expectCopied compares one instrument with its file and returns its length,
 * from which the tests work out where the next part starts. The bank opens its files only when it
 * runs, so they must be in place before append() or save().
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "convert/samplebank.h"
#include "platform/profile.h"
#include "support/bank.h"
#include "support/converter.h"
#include "support/run.h"
#include "support/xmreader.h"
#include "tools/files.h"
#include "tools/midibytes.h"
#include "tools/xi.h"

namespace {

// The fixed part of an .xi file; its last two bytes, at 0x128, hold the sample count, and the
// sample headers follow.
constexpr size_t kXiHeaderSize = 0x12A;
// A credit is an instrument header without samples: 4 bytes of size, 22 of name, 1 of type, 2 of
// sample count and 4 more.
constexpr size_t kCreditSize = 33;
const bytes kModuleStart = toBytes("XM so far");

// An instrument of `values` 16-bit sample values in each of `samples`
// samples, all of them named for what they are.
xi::instrument instrumentOf(const std::string& name, int samples, size_t values) {
    xi::instrument ins;
    ins.name = name;
    ins.volume = {{0, 64}, {10, 32}, {20, 0}};
    ins.sustainPoint = 1;
    ins.fadeout = 0x1234;
    for (int s = 0; s < samples; ++s) {
        xi::sample smp;
        smp.name = name + " " + std::to_string(s);
        for (size_t i = 0; i < values; ++i) {
            // Adding s makes the samples differ in their data, so that one copied in another's
            // place shows.
            smp.data.push_back(static_cast<int16_t>(i * 37 + s));
        }
        smp.loopLength = static_cast<uint32_t>(values / 2);
        smp.relativeNote = static_cast<int8_t>(12 - s);
        ins.samples.push_back(smp);
        // Spreads the samples over the keymap: with three, notes 0, 20 and 40 name samples 0, 1
        // and 2, and the other notes keep sample 0. The file has 96 entries, so five samples are
        // the most that fit.
        ins.keymap[s * 20] = static_cast<uint8_t>(s);
    }
    return ins;
}

bytes xiOf(const std::string& name, int samples, size_t values) {
    return xi::fileBytes(instrumentOf(name, samples, values));
}

// The bytes from `from` up to but not including `to`; both must lie within b, as nothing is
// checked here.
bytes slice(const bytes& b, size_t from, size_t to) {
    return bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to));
}

// A working directory in which program p plays sample p, called "Sample p",
// from SAMPLES/XI<p>.XI; the test puts in the .xi files it needs.
class instrumentWriter : public ::testing::Test {
protected:
    tempDir dir;
    // Declared after dir, so it is built once the directory exists and undone before that goes.
    // Relative names in the tests, as in std::remove("samples.dat"), count on it.
    insideDir inside{dir};

    void SetUp() override {
        putMinimalData(dir);
        std::vector<std::string> files;
        for (int p = 0; p < 128; ++p) {
            files.push_back("XI" + std::to_string(p));
        }
        dir.write("samples.dat", samplesDat(files));
    }

    // What saveInstruments appends to a module for instruments given to
    // these programs, in this order.
    bytes append(const std::vector<uint8_t>& programs) {
        sampleBank b(dir.file("smpalias.dat").c_str(), dir.file("smpname.dat").c_str());
        for (uint8_t p : programs) {
            b.instrumentOf(p);
        }
        FILE* out = std::fopen(dir.file("out.xm").c_str(), "w+b");
        std::fwrite(kModuleStart.data(), 1, kModuleStart.size(), out);
        b.saveInstruments(out);
        // Closing flushes the stream; the file is read back by name right after.
        std::fclose(out);
        bytes module = readFile(dir.file("out.xm"));
        // Saving must leave what the module already holds untouched.
        EXPECT_EQ(slice(module, 0, kModuleStart.size()), kModuleStart);
        return slice(module, kModuleStart.size(), module.size());
    }
    // The same, and what it prints.
    struct saved {
        bytes appended;
        std::string out;
    };
    saved save(const std::vector<uint8_t>& programs) {
        ::testing::internal::CaptureStdout();
        // Runs to its end before the captured text is fetched, so the text covers the bank's whole
        // life.
        bytes appended = append(programs);
        return {appended, ::testing::internal::GetCapturedStdout()};
    }
};

// The sample headers of the first `kept` samples of xi, then their data.
bytes keptSamples(const bytes& xi, uint16_t kept) {
    size_t inFile = le(xi, 0x128, 2);
    // The data starts behind all the headers in the file, not just the kept ones: with 3 samples
    // in the file and 1 kept, 120 bytes of headers are passed over though 40 are copied. kept must
    // not exceed the file's count.
    size_t dataStart = kXiHeaderSize + 40 * inFile;
    size_t dataLength = 0;
    for (size_t s = 0; s < kept; ++s) {
        // Each 40-byte sample header begins with the length of its data in bytes.
        dataLength += le(xi, kXiHeaderSize + 40 * s, 4);
    }
    return slice(xi, kXiHeaderSize, kXiHeaderSize + 40 * kept) +
           slice(xi, dataStart, dataStart + dataLength);
}

// The XM instrument copied from xi with its first `samples` samples, field
// by field against the file; answers its length.
size_t expectCopied(const bytes& appended, size_t at, const bytes& xi, uint16_t samples) {
    const bytes kept = keptSamples(xi, samples);
    EXPECT_GE(appended.size(), at + 263 + kept.size());
    // EXPECT_GE lets the function go on, and the slices below would run past the end of a short
    // module. ASSERT_GE is no choice in a function that returns a value.
    if (appended.size() < at + 263 + kept.size()) {
        return 0;
    }
    EXPECT_EQ(le(appended, at, 4), 263u) << "header size";
    EXPECT_EQ(slice(appended, at + 4, at + 26), slice(xi, 0x15, 0x2B)) << "name";
    EXPECT_EQ(appended[at + 26], 0) << "type";
    EXPECT_EQ(le(appended, at + 27, 2), samples) << "number of samples";
    EXPECT_EQ(le(appended, at + 29, 4), 40u) << "sample header size";
    EXPECT_EQ(slice(appended, at + 33, at + 129), slice(xi, 0x42, 0xA2)) << "keymap";
    EXPECT_EQ(slice(appended, at + 129, at + 225), slice(xi, 0xA2, 0x102)) << "envelopes";
    EXPECT_EQ(slice(appended, at + 225, at + 243), slice(xi, 0x102, 0x114)) << "settings";
    // The file's two bytes at 0x114 are left out of the module. What follows goes on from 0x116,
    // so the count at its end is the file's own and may differ from the one stated at offset 27: 3
    // here against 1 there, when the keymap reaches only the first of three samples.
    EXPECT_EQ(slice(appended, at + 243, at + 263), slice(xi, 0x116, 0x12A))
        << "end of the header, the file's own sample count last";
    EXPECT_EQ(slice(appended, at + 263, at + 263 + kept.size()), kept) << "sample headers and data";
    return 263 + kept.size();
}

// Returns all 22 bytes of the name field, so the expected lines are padded with blanks to that
// width.
std::string creditName(const bytes& appended, size_t at) {
    return std::string(appended.begin() + static_cast<long>(at + 4),
                       appended.begin() + static_cast<long>(at + 26));
}

TEST_F(instrumentWriter, NoInstrumentsGiveTheCreditsAlone) {
    const std::vector<std::string> lines = {
        "----------------------", "Converted from MIDI by", "Sonafex TRAVEX Convert",
        "Version 1.1           ", "Programming:          ", "The Sonafex Team      ",
        "   (a.k.a. SFX)       ", "mailto:sonafex@       ", "   example.org        ",
        "http://www.example.org", "   /sonafex           ", "----------------------",
    };
    std::remove("samples.dat");  // never read without an instrument
    saved s = save({});
    ASSERT_EQ(s.appended.size(), 12 * kCreditSize);
    for (size_t i = 0; i < lines.size(); ++i) {
        size_t at = i * kCreditSize;
        EXPECT_EQ(slice(s.appended, at, at + 4), (bytes{33, 0, 0, 0})) << i;
        EXPECT_EQ(creditName(s.appended, at), lines[i]) << i;
        EXPECT_EQ(slice(s.appended, at + 26, at + 33), (bytes{0, 0, 0, 0x1E, 0, 0, 0x36})) << i;
    }
    // The line end that closes the saving is printed even with no instrument; after instruments it
    // shows as an empty line.
    EXPECT_EQ(s.out, "\n");
}

TEST_F(instrumentWriter, CopiesEveryInstrumentInNumberOrder) {
    const bytes drums = xiOf("Three drums", 3, 50);
    const bytes piano = xiOf("Piano from its file", 1, 7000);
    dir.write("SAMPLES/XI9.XI", drums);
    dir.write("SAMPLES/XI4.XI", piano);
    // Numbers go by first use: program 9 becomes #1 and 4 becomes #2, while the second 9 adds
    // nothing.
    saved s = save({9, 4, 9});
    EXPECT_EQ(s.out, "Saving instrument #1 (Sample 9)...\nSaving instrument #2 (Sample 4)...\n\n");
    expectCopied(s.appended, 0, drums, 3);
    // The 263-byte XM header takes the place of the file's 0x12A bytes; sample headers and data
    // keep their length.
    size_t second = 263 + drums.size() - kXiHeaderSize;
    expectCopied(s.appended, second, piano, 1);
    size_t credits = second + 263 + piano.size() - kXiHeaderSize;
    ASSERT_EQ(s.appended.size(), credits + 12 * kCreditSize);
    EXPECT_EQ(creditName(s.appended, credits + kCreditSize), "Converted from MIDI by");
}

// The part from 0x116 on goes through a buffer of 10000 bytes: lengths
// around its multiples arrive whole.
TEST_F(instrumentWriter, CopiesTheRestWhateverItsLength) {
    struct lengthCase {
        int samples;
        size_t values;
    };
    // Rest = 20 + 40 × samples + 2 × values × samples bytes.
    const std::vector<lengthCase> cases = {{0, 0}, {1, 4970}, {1, 4971}, {2, 4975}, {3, 9000}};
    for (const lengthCase& c : cases) {
        const bytes file = xiOf("Long", c.samples, c.values);
        dir.write("SAMPLES/XI1.XI", file);
        saved s = save({1});
        SCOPED_TRACE("rest of " + std::to_string(file.size() - 0x116) + " bytes");
        expectCopied(s.appended, 0, file, static_cast<uint16_t>(c.samples));
        EXPECT_EQ(s.appended.size(), 263 + file.size() - kXiHeaderSize + 12 * kCreditSize);
    }
}

// The keymap's count is stated (its entries read signed by convert32,
// unsigned by convert16), but never more samples than the file holds, and
// exactly the samples stated follow: headers and data of the rest stay out.
TEST_F(instrumentWriter, StatesTheKeymapsSampleCountAsFarAsTheFileHoldsThem) {
    struct countCase {
        const char* what;
        int samples;                     // in the file
        std::vector<std::pair<int, uint8_t>> keymap;  // note, entry
        uint16_t written32;
        uint16_t written16;
    };
    // The count is the highest entry plus one, limited to the file's samples: entry 5 asks for 6
    // and gets 2. Read signed, 0x85 is negative and leaves sample 0 the highest, giving 1;
    // unsigned it is 133 and is cut to 3. For 0xFF the unsigned reading expects 0, which is what
    // 255 + 1 leaves in eight bits.
    const std::vector<countCase> cases = {
        {"keymap reaches every sample", 3, {{0, 0}, {20, 1}, {40, 2}}, 3, 3},
        {"keymap reaches the first sample only", 3, {}, 1, 1},
        {"keymap names samples the file lacks", 2, {{94, 5}}, 2, 2},
        {"entry above 0x7F", 3, {{95, 0x85}}, 1, 3},
        {"entry 0xFF", 2, {{95, 0xFF}}, 1, 0},
    };
    int program = 10;
    for (const countCase& c : cases) {
        SCOPED_TRACE(c.what);
        xi::instrument ins = instrumentOf(c.what, c.samples, 10);
        // Drops the entries instrumentOf has set, so that all notes name sample 0 but those of the
        // case.
        ins.keymap = {};
        for (auto [note, entry] : c.keymap) {
            ins.keymap[static_cast<size_t>(note)] = entry;
        }
        dir.write("SAMPLES/XI" + std::to_string(program) + ".XI", xi::fileBytes(ins));
        // The increment comes after the file name is made, so file and program agree and each case
        // has a number of its own.
        saved s = save({static_cast<uint8_t>(program++)});
        uint16_t written = profile::kIs16Bit ? c.written16 : c.written32;
        size_t length = expectCopied(s.appended, 0, xi::fileBytes(ins), written);
        // Samples copied beyond the stated count would show here: one kept sample of 10 values
        // makes 263 + 40 + 20 = 323 bytes before the credits.
        EXPECT_EQ(s.appended.size(), length + 12 * kCreditSize);
    }
}

TEST_F(instrumentWriter, StopsAtTheEndOfTheLastSample) {
    const bytes file = xiOf("Padded", 1, 100);
    // The 37 bytes belong to no sample; copying up to the end of the file would carry them into
    // the module.
    dir.write("SAMPLES/XI1.XI", file + bytes(37, 0xEE));
    saved s = save({1});
    expectCopied(s.appended, 0, file, 1);
    EXPECT_EQ(s.appended.size(), 263 + file.size() - kXiHeaderSize + 12 * kCreditSize);
}

TEST_F(instrumentWriter, FallsBackToTheDefault) {
    const bytes fallback = xiOf("The default", 1, 30);
    const bytes whole = xiOf("Whole", 2, 30);
    struct fallbackCase {
        const char* what;
        bool present;
        bytes file;
        const char* message;
    };
    // An empty file counts as damaged, not as missing. The cuts leave one byte too few for the
    // fixed part, half of the second sample header, and one byte too few of the last sample's
    // data.
    const std::vector<fallbackCase> cases = {
        {"missing", false, {}, " Not found, using default."},
        {"empty", true, {}, " Damaged, using default."},
        {"fixed part cut short", true, slice(whole, 0, kXiHeaderSize - 1), " Damaged, using default."},
        {"sample headers cut short", true, slice(whole, 0, kXiHeaderSize + 60),
         " Damaged, using default."},
        {"sample data cut short", true, slice(whole, 0, whole.size() - 1),
         " Damaged, using default."},
    };
    for (const fallbackCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The directory serves all the cases, so the file of the case before has to go first.
        std::remove("SAMPLES/XI5.XI");
        dir.write("SAMPLES/00.XI", fallback);
        if (c.present) {
            dir.write("SAMPLES/XI5.XI", c.file);
        }
        saved s = save({5});
        EXPECT_EQ(s.out, std::string("Saving instrument #1 (Sample 5)...") + c.message + "\n\n");
        // The default is copied whole, its name included, although the message still speaks of
        // Sample 5.
        expectCopied(s.appended, 0, fallback, 1);
    }
}

TEST_F(instrumentWriter, EndsWhenTheDefaultCannotBeUsed) {
    const std::string saving = "Saving instrument #1 (Sample 5)...";
    const std::string path = profile::kDefaultInstrumentPath;
    struct endCase {
        const char* what;
        bool samplesDat;
        bool defaultPresent;
        int status;
        std::string message;
    };
    // The case without samples.dat has to stay last: the loop removes the file and does not write
    // it again.
    const std::vector<endCase> cases = {
        {"default missing", true, false, 1,
         saving + " Not found, using default.\nCannot find default sample file " + path + "!\n"},
        {"default damaged", true, true, 1,
         saving + " Not found, using default.\nDamaged default sample file " + path + "!\n"},
        {"samples.dat missing", false, true, 2, saving + "Error! Can't open file SAMPLES.DAT!\n"},
    };
    for (const endCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove("SAMPLES/00.XI");
        if (c.defaultPresent) {
            // 0x100 bytes end within the fixed part, so this default is found but cannot be used.
            dir.write("SAMPLES/00.XI", slice(xiOf("Cut", 1, 30), 0, 0x100));
        }
        if (!c.samplesDat) {
            std::remove("samples.dat");
        }
        // The saving ends the process, so it runs in a child whose exit status is checked. Death
        // tests match only stderr, hence stdout is sent there first. No XI5.XI is ever written in
        // this test, which leads program 5 to the default.
        EXPECT_EXIT(
            {
                stdoutToStderr();
                append({5});
            },
            ::testing::ExitedWithCode(c.status), exactly(c.message));
    }
}

}  // namespace
