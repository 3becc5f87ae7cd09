// No open ever waits: a FIFO that stands where the program opens a file of
// its own counts as a file that cannot be opened. Each run is compared with
// the same run without that file; a run that waited on its FIFO would end
// in the harness's timeout.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/profile.h"
#include "support/run.h"
#include "tools/midibytes.h"

namespace {

const std::string kAnswers = "song\n\n8\n0\n";

// The minimal data set, sample 0 kept in PIANO.XI, and a song whose first
// instrument plays sample 0 and whose second sample 1, from 00.XI.
void putSong(const tempDir& dir) {
    putMinimalData(dir);
    std::string records = "PIANO   ";
    for (int id = 1; id < 128; ++id) {
        records += "00      ";
    }
    dir.write("samples.dat", records);
    dir.write("SAMPLES/PIANO.XI", minimalXi());
    dir.write("song.mid", smf(0, 96, {track()
                                          .program(0, 1, 1)
                                          .noteOn(0, 0, 60, 100)
                                          .noteOn(0, 1, 64, 100)
                                          .noteOff(96, 0, 60)
                                          .noteOff(0, 1, 64)}));
}

void expectSameRun(const runResult& got, const runResult& expected) {
    EXPECT_EQ(got.out, expected.out);
    EXPECT_EQ(got.status, expected.status);
    EXPECT_EQ(got.signal, expected.signal);
}

TEST(Fifo, StandsForAFileThatCannotBeOpened) {
    const char* places[] = {"smpalias.dat", "smpname.dat", "samples.dat", "SAMPLES/PIANO.XI",
                            "SAMPLES/00.XI"};
    for (const char* place : places) {
        SCOPED_TRACE(place);
        tempDir missing;
        putSong(missing);
        std::remove(missing.file(place).c_str());
        runResult expected = runProgram(kConvert, missing, kAnswers);

        tempDir fifo;
        putSong(fifo);
        std::remove(fifo.file(place).c_str());
        ASSERT_EQ(mkfifo(fifo.file(place).c_str(), 0600), 0);
        expectSameRun(runProgram(kConvert, fifo, kAnswers), expected);
        expectSameFiles(fifo.files(), missing.files());
    }
}

TEST(Fifo, AsTheOutputIsNotCreated) {
    tempDir dir;
    putSong(dir);
    ASSERT_EQ(mkfifo(dir.file("song.xm").c_str(), 0600), 0);
    fileMap before = dir.files();
    runResult r = runProgram(kConvert, dir, kAnswers);
    // Refused before the overwrite question, which no name but a file's gets.
    EXPECT_EQ(r.out, kBanner + outputQuestion("song.xm") + "Can't open file song.xm.\n" +
                         "Check disk space and write permission.\n");
    EXPECT_EQ(r.status, 1);
    expectSameFiles(dir.files(), before);
}

}  // namespace
