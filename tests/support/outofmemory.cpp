#include "support/outofmemory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "tools/midibytes.h"

void expectOutOfMemory(const std::function<void()>& run) {
    // Death tests capture standard error only, so the child sends its
    // standard output to a file that the parent reads afterwards.
    static int serial = 0;
    std::string path = testing::TempDir() + "oom-" + std::to_string(getpid()) + "-" +
                       std::to_string(++serial) + ".txt";
    EXPECT_EXIT(
        {
            if (std::freopen(path.c_str(), "w", stdout) != nullptr) {
                run();
            }
        },
        testing::KilledBySignal(SIGABRT), "");
    bytes out = readFile(path);
    EXPECT_EQ("Not enough memory!\n", std::string(out.begin(), out.end()));
    std::remove(path.c_str());
}
