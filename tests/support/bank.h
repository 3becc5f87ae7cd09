// Helpers for tests of the sample bank and the instrument writer.
#pragma once

#include <string>

#include "support/run.h"

// The current directory for the object's lifetime: samplePath and the
// instrument writer look up samples.dat and SAMPLES there.
class insideDir {
public:
    explicit insideDir(const tempDir& dir);
    ~insideDir();
    insideDir(const insideDir&) = delete;
    insideDir& operator=(const insideDir&) = delete;

private:
    std::string previous;
};

// The working set the build generates (data files, samples.dat, SAMPLES/*.XI),
// copied into dir.
void putShippedData(const tempDir& dir);
