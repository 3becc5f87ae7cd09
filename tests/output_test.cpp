// What a run leaves under the output name when it cannot finish: a write
// that fails (a full disk, here a file size limit), a refusal after the
// overwrite answer, a signal. The real program in a fresh directory, as in
// the dialogue tests; every file is compared afterwards.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "support/largemidi.h"
#include "support/run.h"
#include "support/xmreader.h"
#include "tools/midibytes.h"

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

// The minimal set's instrument up to its sample data, the one sample
// announced `length` bytes long.
bytes xiUpToData(uint32_t length) {
    bytes xi = minimalXi();
    xi.resize(kXiSampleHeaders + 40);
    for (int i = 0; i < 4; ++i) {
        xi[kXiSampleHeaders + i] = static_cast<uint8_t>(length >> (8 * i));
    }
    return xi;
}

// A dense song of several patterns, and an instrument of 64 KiB of
// sample data, so that each stage of the module spans several writes.
class Output : public ::testing::Test {
protected:
    void SetUp() override {
        putMinimalData(dir);
        dir.write("song.mid", denseSong(40000));
        dir.write("SAMPLES/00.XI", xiUpToData(0x10000) + bytes(0x10000, 0));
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
    // Where SIGXFSZ is not ignored, it ends the program, and the old module stays.
    runResult r = runProgram(kConvert, dir, kAnswers, [] {
        rlimit size{200, 200};
        setrlimit(RLIMIT_FSIZE, &size);
    });
    EXPECT_EQ(r.signal, SIGXFSZ);
    expectSameFiles(dir.files(), before);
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
         kChannelLimit, 1},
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
    bytes xi = xiUpToData(length);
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


namespace fs = std::filesystem;

const std::string kCantOpen = "Can't open file song.xm.\nCheck disk space and write permission.\n";

struct placeCase {
    const char* what;
    std::function<void(const tempDir&)> make;  // puts something at song.xm
};

// A name that leads to anything but a regular file is refused before the
// question, and what is there stays.
TEST(OutputName, ThatIsNoFileIsRefusedBeforeTheQuestion) {
    const placeCase cases[] = {
        {"directory", [](const tempDir& d) { fs::create_directory(d.file("song.xm")); }},
        {"FIFO", [](const tempDir& d) { ASSERT_EQ(mkfifo(d.file("song.xm").c_str(), 0666), 0); }},
        {"link to a device", [](const tempDir& d) { fs::create_symlink("/dev/null", d.file("song.xm")); }},
        {"link that leads nowhere",
         [](const tempDir& d) { fs::create_symlink("gone/real.xm", d.file("song.xm")); }},
    };
    for (const placeCase& c : cases) {
        SCOPED_TRACE(c.what);
        tempDir dir;
        putMinimalData(dir);
        dir.write("song.mid", chordSong({60}));
        c.make(dir);
        const fileMap before = dir.files();
        const fs::file_type kind = fs::symlink_status(dir.file("song.xm")).type();
        runResult r = runProgram(kConvert, dir, kAnswers);
        EXPECT_EQ(r.out, kBanner + outputQuestion("song.xm") + kCantOpen);
        EXPECT_EQ(r.status, 1);
        expectSameFiles(dir.files(), before);
        EXPECT_EQ(fs::symlink_status(dir.file("song.xm")).type(), kind);
        EXPECT_FALSE(fs::exists(dir.file("gone")));
    }
}

struct modeCase {
    const char* what;
    int oldMode;  // -1: no file there
    mode_t umask;
    int mode;     // the module's afterwards
};

// The module takes the replaced file's permission bits, or a new file's.
TEST(OutputName, ModeOfTheModule) {
    const modeCase cases[] = {
        {"new file", -1, 027, 0640},
        {"new file, other umask", -1, 002, 0664},
        {"replaced file", 0604, 077, 0604},
    };
    for (const modeCase& c : cases) {
        SCOPED_TRACE(c.what);
        tempDir dir;
        putMinimalData(dir);
        dir.write("song.mid", chordSong({60}));
        std::string input = "song\n\n8\n0\n";
        if (c.oldMode >= 0) {
            dir.write("song.xm", kOld);
            ASSERT_EQ(chmod(dir.file("song.xm").c_str(), static_cast<mode_t>(c.oldMode)), 0);
            input = kAnswers;
        }
        mode_t mask = c.umask;
        runResult r = runProgram(kConvert, dir, input, [mask] { umask(mask); });
        EXPECT_EQ(r.status, 0) << r.out;
        struct stat st {};
        ASSERT_EQ(stat(dir.file("song.xm").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(c.mode));
        EXPECT_NE(readFile(dir.file("song.xm")), kOld);
    }
}

// A link to a module is replaced through: the link stays, its target
// (in another directory) takes the new module, and no temporary file stays.
TEST(OutputName, LinkIsReplacedThrough) {
    tempDir dir;
    putMinimalData(dir);
    dir.write("song.mid", chordSong({60}));
    dir.write("keep/real.xm", kOld);
    fs::create_symlink("keep/real.xm", dir.file("song.xm"));
    runResult r = runProgram(kConvert, dir, kAnswers);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(overwriteQuestion("song.xm")), std::string::npos);
    EXPECT_TRUE(fs::is_symlink(dir.file("song.xm")));
    EXPECT_EQ(fs::read_symlink(dir.file("song.xm")), "keep/real.xm");
    const bytes module = readFile(dir.file("song.xm"));
    EXPECT_EQ(std::string(module.begin(), module.begin() + 17), "Extended Module: ");
    for (const auto& [name, content] : dir.files()) {
        EXPECT_EQ(name.find("sonafex-"), std::string::npos) << name;
    }
}

struct permissionCase {
    const char* what;
    mode_t mode;
    std::string tail;  // after the overwrite question and its answer
    int status;
    bool replaced;
};

// Root reads and writes whatever the permission bits say, so under root the
// program runs as nobody, who is given the directory and all it holds, and
// from a copy there, since the build tree may be closed to nobody.
constexpr uid_t kNobody = 65534;

runResult runAsUser(const tempDir& dir, const std::string& input) {
    if (geteuid() != 0) {
        return runProgram(kConvert, dir, input);
    }
    std::string program = dir.file("convert");
    std::filesystem::copy_file(kConvert, program);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        EXPECT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
    }
    EXPECT_EQ(chown(dir.path().c_str(), kNobody, kNobody), 0);
    return runProgram(program, dir, input, [] {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
            _exit(127);
        }
    });
}

// What the user may do with the file decides.
TEST(OutputName, PermissionsOfTheOldFile) {
    const permissionCase cases[] = {
        // The question is asked though the file cannot be read.
        {"write-only", 0200, questions("", kNoTranspose), 0, true},
        {"read-only", 0444, "\n" + kCantOpen, 1, false},
    };
    for (const permissionCase& c : cases) {
        SCOPED_TRACE(c.what);
        tempDir dir;
        putMinimalData(dir);
        dir.write("song.mid", chordSong({60}));
        dir.write("song.xm", kOld);
        ASSERT_EQ(chmod(dir.file("song.xm").c_str(), c.mode), 0);
        runResult r = runAsUser(dir, kAnswers);
        std::string asked = kBanner + outputQuestion("song.xm") + overwriteQuestion("song.xm") +
                            forThisBuild(echo('y')) + c.tail;
        EXPECT_EQ(r.out.substr(0, asked.size()), asked);
        EXPECT_EQ(r.status, c.status);
        struct stat st {};
        ASSERT_EQ(stat(dir.file("song.xm").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.mode);
        ASSERT_EQ(chmod(dir.file("song.xm").c_str(), 0600), 0);
        EXPECT_EQ(readFile(dir.file("song.xm")) != kOld, c.replaced);
    }
}

}  // namespace
