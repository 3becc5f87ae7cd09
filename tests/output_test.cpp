// What a run leaves under the output name when it cannot finish: a write
// that fails (a full disk, here a file size limit), a refusal after the
// overwrite answer, a signal. The real program in a fresh directory, as in
// the dialogue tests; every file is compared afterwards.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "support/largemidi.h"
#include "support/midibytes.h"
#include "support/run.h"
#include "support/xmreader.h"

namespace {

const bytes kOld = toBytes("old module");
// Where a .xi file's first sample header begins.
constexpr size_t kXiSampleHeaders = 0x12A;
const std::string kAnswers = "song\n\ny\n8\n0\n";

std::string cantWrite(const std::string& name) {
    return "Can't write file " + name + ".\nCheck disk space and write permission.\n";
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A song of several patterns of 16 channels, and an instrument of 64 KiB of
// sample data, so that each stage of the module spans several writes.
class Output : public ::testing::Test {
protected:
    void SetUp() override {
        putMinimalData(dir);
        dir.write("song.mid", denseSong(40000));
        dir.write("SAMPLES/00.XI", xiWithData(0x10000));
    }
    // The minimal set's instrument with `length` bytes of silence.
    static bytes xiWithData(uint32_t length) {
        bytes xi = minimalXi();
        xi.resize(kXiSampleHeaders + 40);
        for (int i = 0; i < 4; ++i) {
            xi[kXiSampleHeaders + i] = static_cast<uint8_t>(length >> (8 * i));
        }
        xi.resize(xi.size() + length, 0);
        return xi;
    }
    // The module a run with no limit writes.
    bytes fullModule() {
        tempDir clean;
        for (const auto& [name, content] : dir.files()) {
            clean.write(name, content);
        }
        runResult r = runProgram(kConvert, clean, "song\n\n8\n0\n");
        EXPECT_EQ(r.status, 0) << r.out;
        return clean.files()["song.xm"];
    }

    tempDir dir;
};

// Where the instruments begin: behind the header and the stored patterns.
size_t instrumentsStart(const bytes& module) {
    size_t at = 336;
    for (uint32_t p = le(module, 70, 2); p > 0; --p) {
        at += 9 + le(module, at + 7, 2);
    }
    return at;
}

struct limitCase {
    const char* what;
    // The file size limit, from the complete module's instruments and end.
    size_t (*limit)(size_t instruments, size_t end);
    bool afterPatch;  // the failure is met once the header is patched
};

const limitCase kLimits[] = {
    {"inside the header", [](size_t, size_t) -> size_t { return 200; }, false},
    {"inside a pattern", [](size_t instruments, size_t) { return 336 + (instruments - 336) / 2; },
     false},
    {"at the close before the header patch",
     [](size_t instruments, size_t) { return instruments - 1; }, false},
    {"inside an instrument", [](size_t instruments, size_t) { return instruments + 1000; }, true},
    {"at the last close", [](size_t, size_t end) { return end - 1; }, true},
};

// A full disk, as a file size limit: the write that crosses it fails with
// EFBIG once SIGXFSZ is ignored.
TEST_F(Output, AFailedWriteIsReportedAndEndsTheRun) {
    const bytes module = fullModule();
    const size_t instruments = instrumentsStart(module);
    ASSERT_GT(instruments, 336u + 3 * 4096) << "the patterns span several buffers";
    ASSERT_GT(module.size(), instruments + 0x10000);
    dir.write("song.xm", kOld);
    const fileMap before = dir.files();
    for (const limitCase& c : kLimits) {
        SCOPED_TRACE(c.what);
        rlim_t limit = c.limit(instruments, module.size());
        runResult r = runProgram(kConvert, dir, kAnswers, [limit] {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit size{limit, limit};
            setrlimit(RLIMIT_FSIZE, &size);
        });
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(endsWith(r.out, cantWrite("song.xm"))) << r.out;
        EXPECT_EQ(r.out.find("Can't write"), r.out.rfind("Can't write"));
        EXPECT_EQ(r.out.find(" patterns written.") != std::string::npos, c.afterPatch) << r.out;
        expectSameFiles(dir.files(), before);
    }
}

struct refusalCase {
    const char* what;
    fileList change;           // over the fixture's files
    std::vector<const char*> removed;
    std::string rows;          // the rows answer
    std::string tail;          // how the output ends
    int status;
};

// A run refused after the overwrite answer leaves the old module as it was.
TEST_F(Output, ARefusalAfterTheAnswerKeepsTheOldModule) {
    const std::string defaultPath = profile::kDefaultInstrumentPath;
    const refusalCase cases[] = {
        {"33 channels", {{"song.mid", chordSong(notesFrom(30, 33))}}, {}, "8",
         "XM format. This is a limitation in the XM format, not in Sonafex.\n", 1},
        {"257 patterns", {{"song.mid", songOfRows(255 * 64 + 1)}}, {}, "8",
         "Try using fewer rows per quarter note.\n", 1},
        {"damaged default instrument", {{"SAMPLES/00.XI", bytes(0x100, 0)}}, {}, "8",
         "Damaged default sample file " + defaultPath + "!\n", 1},
        {"missing samples.dat", {}, {"samples.dat"}, "8", "Error! Can't open file SAMPLES.DAT!\n",
         2},
    };
    for (const refusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        tempDir run;
        putMinimalData(run);
        run.write("song.mid", dir.files()["song.mid"]);
        run.write("song.xm", kOld);
        for (const auto& [name, content] : c.change) {
            run.write(name, content);
        }
        for (const char* name : c.removed) {
            std::remove(run.file(name).c_str());
        }
        const fileMap before = run.files();
        runResult r = runProgram(kConvert, run, "song\n\ny\n" + c.rows + "\n0\n");
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(endsWith(r.out, c.tail)) << r.out;
        expectSameFiles(run.files(), before);
    }
}

// A sample of `length` bytes of silence that the file does not hold: the
// file is sparse, and its copy takes long enough for a signal to arrive.
void putLongInstrument(const tempDir& dir, uint32_t length) {
    bytes xi = minimalXi();
    xi.resize(kXiSampleHeaders + 40);
    for (int i = 0; i < 4; ++i) {
        xi[kXiSampleHeaders + i] = static_cast<uint8_t>(length >> (8 * i));
    }
    dir.write("SAMPLES/00.XI", xi);
    ASSERT_EQ(truncate(dir.file("SAMPLES/00.XI").c_str(), static_cast<off_t>(xi.size() + length)), 0);
}

// A signal while the instruments are copied ends the program as the signal
// does, and the old module stays.
TEST_F(Output, ASignalDuringTheInstrumentsKeepsTheOldModule) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(strsignal(sig));
        tempDir run;
        putMinimalData(run);
        run.write("song.mid", chordSong({60}));
        run.write("song.xm", kOld);
        const fileMap before = run.files();
        putLongInstrument(run, 1u << 30);
        terminalSession session(kConvert, run);
        session.type("song\n\n");
        ASSERT_TRUE(session.waitFor("Overwrite? (Y/N) "));
        session.type(profile::kOverwriteSingleKey ? "y" : "y\n");
        ASSERT_TRUE(session.waitFor(kRowsQuestion));
        session.type("8\n0\n");
        ASSERT_TRUE(session.waitFor("Saving instrument #1 (Sample 0)..."));
        session.sendSignal(sig);
        runResult r = session.finish();
        EXPECT_EQ(r.signal, sig);
        std::remove(run.file("SAMPLES/00.XI").c_str());
        fileMap after = run.files();
        after["SAMPLES/00.XI"] = before.at("SAMPLES/00.XI");
        expectSameFiles(after, before);
    }
}

}  // namespace
