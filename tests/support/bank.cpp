// The tests' own bank, built from the fixture data files wherever the tests
// run: programs 8k..8k+7 play sample k, and sample k is called "Sample k".
#include <iostream>

#include "support/bank.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "convert/samplebank.h"

sampleBank bank(SONAFEX_FIXTURES "/smpalias.dat", SONAFEX_FIXTURES "/smpname.dat");

insideDir::insideDir(const tempDir& dir) : previous(std::filesystem::current_path().string()) {
    if (chdir(dir.path().c_str()) != 0) {
        ADD_FAILURE() << "cannot enter " << dir.path();
    }
}

insideDir::~insideDir() {
    if (chdir(previous.c_str()) != 0) {
        ADD_FAILURE() << "cannot return to " << previous;
    }
}

void putShippedData(const tempDir& dir) {
    std::filesystem::copy(SONAFEX_DATA, dir.path(), std::filesystem::copy_options::recursive);
}
