/*
 * Runs small shell scripts through runProgram, so that what a run reports can be compared with
 * what the script plainly does. Each test makes a tempDir, writes a script there and passes its
 * path on. The result's text, status and signal, or the directory's files, are then checked.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>

#include "support/run.h"

namespace {

// A stand-in program: a shell script in the directory.
std::string script(const tempDir& dir, const std::string& body) {
    dir.write("prog.sh", "#!/bin/sh\n" + body);
    // runProgram is given the path itself, so the owner needs execute permission on the file.
    chmod(dir.file("prog.sh").c_str(), 0700);
    return dir.file("prog.sh");
}

struct HarnessCase {
    const char* body;
    const char* input;
    const char* out;
    const char* err;
    int status;
    int signal;
};

TEST(Harness, CapturesOutputStatusAndSignal) {
    // A run ended by a signal has status -1, and one that exits has signal 0.
    const HarnessCase cases[] = {
        {"cat; echo done; echo oops >&2; exit 3\n", "line 1\nline 2", "line 1\nline 2done\n",
         "oops\n", 3, 0},
        {"head -c 2; kill -ABRT $$\n", "abc", "ab", "", -1, SIGABRT},
        {"exit 0\n", "more input than the program reads\n", "", "", 0, 0},
    };
    for (const HarnessCase& c : cases) {
        SCOPED_TRACE(c.body);
        tempDir dir;
        runResult r = runProgram(script(dir, c.body), dir, c.input);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.signal, c.signal);
    }
}

TEST(Harness, RunsInTheDirectoryAndListsEveryFile) {
    tempDir dir;
    putMinimalData(dir);
    runResult r = runProgram(script(dir, "mkdir -p out && cp samples.dat out/copy\n"), dir, "");
    EXPECT_EQ(r.status, 0);
    fileMap files = dir.files();
    // Six: prog.sh, out/copy and the four files of the minimal data.
    EXPECT_EQ(files.size(), 6u);
    EXPECT_EQ(files["out/copy"], files["samples.dat"]);
    EXPECT_EQ(files["samples.dat"].size(), 128u * 8);
    EXPECT_EQ(files["SAMPLES/00.XI"], minimalXi());
}

TEST(Harness, ASanitizerReportFailsTheTest) {
    for (const char* report : {"==1==ERROR: AddressSanitizer: heap-buffer-overflow",
                               "x.cpp:1:2: runtime error: signed integer overflow",
                               "==1==ERROR: LeakSanitizer: detected memory leaks"}) {
        tempDir dir;
        std::string program = script(dir, std::string("echo '") + report + "' >&2\n");
        // The script itself exits with 0, so only the text on stderr can bring about the expected
        // failure.
        EXPECT_NONFATAL_FAILURE(runProgram(program, dir, ""), "sanitizer report");
    }
}

}  // namespace
