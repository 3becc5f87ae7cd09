// The conversion fuzz targets' input bundle: what it writes stays inside the
// run's directory, and the dialogue it types is the one the program reads.
#include <gtest/gtest.h>

#include <string>

#include "fuzz/bundle.h"
#include "platform/replace.h"
#include "support/bank.h"
#include "support/run.h"

namespace {

bundle roundTrip(const bundle& b) {
    std::vector<uint8_t> packed = packBundle(b);
    return unpackBundle(packed.data(), packed.size());
}

TEST(FuzzBundle, NamesStayInsideTheRunDirectory) {
    const struct {
        const char* name;
        const char* inside;  // empty: the file is left out
    } cases[] = {
        {"../../x.xm", "x.xm"},        {"/tmp/x.xm", "tmp/x.xm"},   {"a/../../b.xm", "a/b.xm"},
        {"\\..\\..\\c.xm", "c.xm"},    {"..\\/d.xm", "d.xm"},       {"./../e.xm", "./e.xm"},
        {"..", ""},                    {"...", "..."},              {"SAMPLES\\Out.XM", "SAMPLES\\Out.XM"},
    };
    for (const auto& c : cases) {
        bundle b;
        b.outputName = c.name;
        b.files.push_back({c.name, {1, 2}});
        bundle u = roundTrip(b);
        EXPECT_EQ(u.outputName, c.inside) << c.name;
        if (*c.inside == '\0') {
            EXPECT_TRUE(u.files.empty()) << c.name;
        } else {
            ASSERT_EQ(u.files.size(), 1u) << c.name;
            EXPECT_EQ(u.files[0].path, c.inside) << c.name;
        }
    }
}

TEST(FuzzBundle, PacksAndUnpacksEveryPart) {
    bundle b;
    b.rows = -3;
    b.octaves = 7;
    b.outputName = "OUT";
    b.overwrite = "y 16";
    b.files = {{kBundleSong, {1}}, {"smpalias.dat", {2}}, {"samples.dat", {}},
               {"SAMPLES/00.XI", {3, 0, 4}}, {"out.xm", {5}}};
    bundle u = roundTrip(b);
    EXPECT_EQ(u.rows, b.rows);
    EXPECT_EQ(u.octaves, b.octaves);
    EXPECT_EQ(u.outputName, b.outputName);
    EXPECT_EQ(u.overwrite, b.overwrite);
    ASSERT_EQ(u.files.size(), b.files.size());
    for (size_t i = 0; i < b.files.size(); ++i) {
        EXPECT_EQ(u.files[i].path, b.files[i].path);
        EXPECT_EQ(u.files[i].content, b.files[i].content) << b.files[i].path;
    }
}

TEST(FuzzBundle, AnswersAreOneLineWithoutNul) {
    bundle b;
    b.outputName = std::string("a\0b\r.xm\r\r\nc", 11);
    b.overwrite = std::string("y\0\nN", 4);
    bundle u = roundTrip(b);
    EXPECT_EQ(u.outputName, "ab\r.xm");
    EXPECT_EQ(u.overwrite, "y");
}

// The bundle's dialogue run by the program: the overwrite answer is typed
// exactly when the question is asked, and the program reads on in step.
TEST(FuzzBundle, DialogueIsTheOneTheProgramReads) {
    const bytes older = toBytes("old");
    const struct {
        const char* outputName;
        const char* existing;  // "" for none
        const char* overwrite;
        bool asked;
        const char* module;    // the file that holds the module afterwards, "" for none
        int status;
    } cases[] = {
        {"", "", "", false, "song.xm", 0},
        {"out", "", "", false, "out.xm", 0},
        {"", "song.xm", "Y", true, "song.xm", 0},
        {"SONG.XM", "song.xm", "y", true, "song.xm", 0},
        {"SAMPLES\\OLD", "SAMPLES/old.xm", "n", true, "", 1},
        // Read in text mode, the answer's "\r" before the line end is no part of the name.
        {"old\r", "old.xm", "y", true, "old.xm", 0},
        // A directory is no file to ask about: refused before the question.
        {"dir.xm", "dir.xm/x", "", false, "", 1},
        // The input itself exists, and is refused before the question.
        {"Song.Mid", "", "", false, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("output name ") + c.outputName + ", existing " + c.existing);
        tempDir dir;
        putMinimalData(dir);
        bundle made;
        made.outputName = c.outputName;
        made.overwrite = c.overwrite;
        made.files.push_back({kBundleSong, chordSong({60})});
        if (*c.existing != '\0') made.files.push_back({c.existing, older});
        // As the fuzz target has it, from the packed form.
        bundle b = roundTrip(made);
        bool exists = false;
        {
            insideDir inside(dir);
            writeBundle(b);
            exists = dosLookup(bundleOutputName(b).c_str()) == dosEntry::file;
        }
        runResult r = runProgram(kConvert, dir, bundleDialogue(b, exists));
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_EQ(r.out.find(overwriteQuestion(bundleOutputName(b))) != std::string::npos, c.asked);
        fileMap files = dir.files();
        if (*c.module != '\0') {
            EXPECT_GT(files[c.module].size(), older.size()) << c.module;
        }
        if (*c.existing != '\0' && c.status != 0) {
            EXPECT_EQ(files[c.existing], older);
        }
    }
}

}  // namespace
