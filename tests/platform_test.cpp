/*
 * Checks dosOpen and dosSameFile against real files that the fixture writes into a new directory
 * before each test. The tests ask for names in DOS spelling, with backslashes and other letter
 * case, and judge the result by the content read back or by the directory's files afterwards.
 * Together they cover name matching, creation, which kinds of file may open, text-mode line ends
 * and file identity. Streams that should open are read through drain or closed by the test itself,
 * since dosOpen hands back a plain FILE*.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/dos.h"
#include "support/run.h"

namespace {

// Reads the whole stream and closes it.
std::string drain(FILE* f) {
    std::string text;
    // The character stays an int until it is known not to be EOF, because a 0xFF byte narrowed to
    // char could be mistaken for it.
    for (int c = getc(f); c != EOF; c = getc(f)) {
        text += static_cast<char>(c);
    }
    fclose(f);
    return text;
}

class DosFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("samples/piano.xi", "piano");
        dir.write("SMPALIAS.DAT", "alias");
        dir.write("Mixed/Inner/Name.Txt", "deep");
        // These two names differ in letter case alone, so the fixture needs a case-sensitive file
        // system; elsewhere the second write would replace the first.
        dir.write("twin.txt", "lower");
        dir.write("TWIN.TXT", "upper");
    }
    // A DOS name below the directory.
    std::string dos(const std::string& name) const { return dir.path() + "\\" + name; }

    tempDir dir;
};

struct OpenCase {
    const char* name;
    const char* content;  // nullptr: the open fails
};

TEST_F(DosFiles, ReadsMatchEachComponentWithoutLetterCase) {
    // "Twin.Txt" matches neither stored name exactly, so order decides: 'T' (0x54) sorts before
    // 't' (0x74), and TWIN.TXT with "upper" is opened.
    const OpenCase cases[] = {
        {"SAMPLES\\PIANO.XI", "piano"},
        {"samples/piano.xi", "piano"},
        {"smpalias.dat", "alias"},
        {"mixed\\INNER\\name.txt", "deep"},
        {"Twin.Txt", "upper"},  // of two matches, the one that sorts first
        {"twin.txt", "lower"},  // the exact name wins
        {"SAMPLES\\ORGAN.XI", nullptr},
        {"nosuch\\piano.xi", nullptr},
        {"SAMPLES", nullptr},  // a directory is no file
        {"mixed\\inner", nullptr},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The prefix from dos() ends in a backslash, so the entries written with a forward slash
        // also test both separators in one path.
        FILE* f = dosOpen(dos(c.name).c_str(), "rb");
        if (c.content == nullptr) {
            EXPECT_EQ(f, nullptr);
            if (f != nullptr) {
                fclose(f);
            }
        } else {
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(drain(f), c.content);
        }
    }
}

TEST_F(DosFiles, RelativeNamesResolveInTheCurrentDirectory) {
    std::string before = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    FILE* f = dosOpen("Samples\\Piano.XI", "rb");
    // The old directory is restored before f is checked, so a failed open cannot leave later tests
    // running elsewhere.
    ASSERT_EQ(chdir(before.c_str()), 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(drain(f), "piano");
}

TEST_F(DosFiles, CreationOverwritesTheFileOfAnotherCaseOrCreatesTheNameAsGiven) {
    // Each file receives the requested name as its content, which lets the map below show where
    // every request landed. "SAMPLES\PIANO.XI" ends up in the existing samples/piano.xi, while
    // "MIXED\inner\OUT.XM" goes into Mixed/Inner and keeps its own last component.
    for (const char* name : {"SAMPLES\\PIANO.XI", "SAMPLES\\New.Xm", "MIXED\\inner\\OUT.XM"}) {
        FILE* f = dosOpen(dos(name).c_str(), "wb");
        ASSERT_NE(f, nullptr) << name;
        fputs(name, f);
        fclose(f);
    }
    fileMap expected = {
        {"samples/piano.xi", toBytes("SAMPLES\\PIANO.XI")},
        {"samples/New.Xm", toBytes("SAMPLES\\New.Xm")},
        {"Mixed/Inner/Name.Txt", toBytes("deep")},
        {"Mixed/Inner/OUT.XM", toBytes("MIXED\\inner\\OUT.XM")},
        {"SMPALIAS.DAT", toBytes("alias")},
        {"twin.txt", toBytes("lower")},
        {"TWIN.TXT", toBytes("upper")},
    };
    expectSameFiles(dir.files(), expected);
}

TEST_F(DosFiles, CreationInAMissingDirectoryFails) {
    EXPECT_EQ(dosOpen(dos("NOSUCH\\OUT.XM").c_str(), "wb"), nullptr);
}

// Both ends of the FIFO are held open meanwhile, so that an open that
// waited for the other end would not hang the test: it would open.
TEST_F(DosFiles, OnlyRegularFilesOpenButTheInputMayBeAFifo) {
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    int ends = open(dir.file("fifo").c_str(), O_RDWR);
    ASSERT_GE(ends, 0);
    // The four bytes wait in the pipe until the FIFO is read at the end of the test; the refused
    // opens in between must not consume them.
    ASSERT_EQ(write(ends, "midi", 4), 4);
    for (const char* mode : {"rb", "rt", "wb", "r+b"}) {
        for (const char* name : {"FIFO", "SAMPLES", "/dev/null"}) {
            SCOPED_TRACE(std::string(mode) + " " + name);
            // /dev/null is absolute and is passed unchanged; the other names are placed below the
            // test directory.
            std::string path = name[0] == '/' ? name : dos(name);
            FILE* f = dosOpen(path.c_str(), mode);
            EXPECT_EQ(f, nullptr);
            if (f != nullptr) {
                fclose(f);
            }
        }
    }
    // The wider setting admits the FIFO but still refuses a directory.
    EXPECT_EQ(dosOpen(dos("SAMPLES").c_str(), "rb", dosFiles::anyButDirectory), nullptr);
    FILE* input = dosOpen(dos("FIFO").c_str(), "rb", dosFiles::anyButDirectory);
    ASSERT_NE(input, nullptr);
    char got[5] = {};
    // Exactly the four bytes written are requested: ends still holds a writer open, so waiting for
    // more would block instead of reaching end of file.
    EXPECT_EQ(fread(got, 1, 4, input), 4u);
    EXPECT_STREQ(got, "midi");
    fclose(input);
    close(ends);
}

struct TextCase {
    std::string file;
    std::string reads;
};

TEST_F(DosFiles, TextModeReadsCarriageReturnLineFeedAsOneLineEnd) {
    std::string manyLines;
    std::string manyRead;
    // Enough lines that some "\r\n" falls across the stream's buffer refills.
    for (int i = 0; i < 5000; ++i) {
        manyLines += "ab\r\n";
        manyRead += "ab\n";
    }
    // Only a carriage return directly before a line feed disappears. In "\r\r\n\n" the first one
    // stays, the pair becomes one "\n" and the last line feed stays, giving "\r\n\n". A carriage
    // return that ends the file must be delivered too.
    const TextCase cases[] = {
        {"one\r\ntwo\r\n\r\nthree", "one\ntwo\n\nthree"},
        {"lone\rcr\r", "lone\rcr\r"},
        {"\r\r\n\n", "\r\n\n"},
        {"unix\nlines\n", "unix\nlines\n"},
        {"", ""},
        {manyLines, manyRead},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.file.substr(0, 20));
        dir.write("text.dat", c.file);
        FILE* f = dosOpen(dos("TEXT.DAT").c_str(), "rt");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(drain(f), c.reads);
        // Binary mode on the same file must return the stored bytes, which shows that the
        // translation belongs to the mode.
        FILE* raw = dosOpen(dos("TEXT.DAT").c_str(), "rb");
        ASSERT_NE(raw, nullptr);
        EXPECT_EQ(drain(raw), c.file);
    }
}

TEST_F(DosFiles, TextModeServesLineAndNumberReads) {
    dir.write("smpname.dat", "Sample Name File\r\nPiano\r\n12\r\n-3 7\r\n");
    FILE* f = dosOpen(dos("SMPNAME.DAT").c_str(), "rt");
    ASSERT_NE(f, nullptr);
    char line[80];
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "Sample Name File\n");
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "Piano\n");
    int a = 0, b = 0, c = 0;
    // Each %d skips white space, line ends included, so the three numbers come from two lines.
    // Reading stops right after the 7, which leaves that line's end for the next fgets to return
    // as "\n".
    EXPECT_EQ(fscanf(f, "%d%d%d", &a, &b, &c), 3);
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, -3);
    EXPECT_EQ(c, 7);
    EXPECT_EQ(fgets(line, sizeof line, f), line);
    EXPECT_STREQ(line, "\n");
    EXPECT_EQ(fgets(line, sizeof line, f), nullptr);
    fclose(f);
}

TEST_F(DosFiles, SameFileMeansTheSameFileNotTheSameName) {
    // A hard link gives one file two unrelated names, so comparing names, even without letter
    // case, would miss the match.
    ASSERT_EQ(link(dir.file("SMPALIAS.DAT").c_str(), dir.file("alias.lnk").c_str()), 0);
    FILE* f = dosOpen(dos("smpalias.dat").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(dosSameFile(f, dos("SMPALIAS.DAT").c_str()));
    EXPECT_TRUE(dosSameFile(f, dos("Smpalias.Dat").c_str()));
    EXPECT_TRUE(dosSameFile(f, dos("ALIAS.LNK").c_str()));
    EXPECT_FALSE(dosSameFile(f, dos("twin.txt").c_str()));
    EXPECT_FALSE(dosSameFile(f, dos("missing.dat").c_str()));
    fclose(f);
}

}  // namespace
