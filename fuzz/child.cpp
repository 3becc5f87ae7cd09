#include "fuzz/child.h"

#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// libFuzzer's inline 8-bit counters: one per edge of the instrumented code.
extern "C" uint8_t __start___sancov_cntrs[];
extern "C" uint8_t __stop___sancov_cntrs[];
extern "C" [[noreturn]] void __real_exit(int status);
extern "C" [[noreturn]] void __real_abort();

namespace {

constexpr int kSanitizerExit = 99;
// A child still running after this long hangs.
constexpr unsigned kChildSeconds = 20;

// Abnormal ends by design: the program prints one of these, then aborts.
const char* const kAbortMessages[] = {
    "Not enough memory!\n",
    "Not enough memory.\n",
    "Can't open sample alias file SMPALIAS.DAT\n",
    "Error in sample alias file SMPALIAS.DAT\n",
    "Can't open sample name file SMPNAME.DAT\n",
    "Error in sample name file SMPNAME.DAT\n",
};

bool inChild = false;
uint8_t* sharedCounters = nullptr;

size_t counterCount() {
    return static_cast<size_t>(__stop___sancov_cntrs - __start___sancov_cntrs);
}

void handBackCoverage() {
    std::memcpy(sharedCounters, __start___sancov_cntrs, counterCount());
}

// A run that returns has released what it took: its leaks are findings.
// One that exits ends with its objects still in place, as exit leaves them.
[[noreturn]] void leaveChild(int status, bool returned) {
    std::fflush(nullptr);
    if (returned && __lsan_do_recoverable_leak_check() != 0) {
        _exit(kSanitizerExit);
    }
    handBackCoverage();
    _exit(status);
}

void sanitizerDied() {
    _exit(kSanitizerExit);
}

// The child's standard output, beside its working directory, where no name
// that the run uses leads.
std::string outputPath(const std::string& dir) {
    return dir + "/stdout";
}

[[noreturn]] void runChild(const std::string& dir, const std::function<int()>& body) {
    inChild = true;
    // Aborts and hangs are the parent's to judge, not libFuzzer's handlers'.
    std::signal(SIGABRT, SIG_DFL);
    std::signal(SIGALRM, SIG_DFL);
    __sanitizer_set_death_callback(sanitizerDied);
    alarm(kChildSeconds);
    std::string work = dir + "/work";
    if (!std::freopen(outputPath(dir).c_str(), "w", stdout) || mkdir(work.c_str(), 0700) != 0 ||
        chdir(work.c_str()) != 0) {
        _exit(kSanitizerExit);
    }
    leaveChild(body(), true);
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool abortByDesign(const std::string& dir) {
    std::ifstream file(outputPath(dir), std::ios::binary);
    std::string out((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (const char* message : kAbortMessages) {
        if (endsWith(out, message)) return true;
    }
    return false;
}

// Whether the child ended as the program may end.
bool endedSoundly(int status, const std::string& dir) {
    if (WIFEXITED(status)) {
        int code = WEXITSTATUS(status);
        return code == 0 || code == 1 || code == 2;
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT && abortByDesign(dir);
}

}  // namespace

// The program's own exits end the child, not the fuzzer.
extern "C" [[noreturn]] void __wrap_exit(int status) {
    if (inChild) leaveChild(status, false);
    __real_exit(status);
}

// The program's aborts still end the child by the signal, for the parent to
// judge; its coverage is handed back first. A wrapper rather than a handler,
// since the program may set the signal's handling itself.
extern "C" [[noreturn]] void __wrap_abort() {
    if (inChild) handBackCoverage();
    __real_abort();
}

void runInChild(const std::function<int()>& body) {
    if (sharedCounters == nullptr) {
        sharedCounters = static_cast<uint8_t*>(mmap(nullptr, counterCount(), PROT_READ | PROT_WRITE,
                                                    MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    }
    char dir[] = "/tmp/sonafex-fuzz-XXXXXX";
    if (sharedCounters == MAP_FAILED || mkdtemp(dir) == nullptr) {
        std::perror("fuzz: set-up");
        std::abort();
    }
    std::memcpy(sharedCounters, __start___sancov_cntrs, counterCount());
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) runChild(dir, body);
    if (child < 0) {
        std::perror("fuzz: fork");
        std::abort();
    }
    int status = 0;
    // libFuzzer's timer interrupts the wait now and then.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    bool sound = endedSoundly(status, dir);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    if (!sound) {
        std::fprintf(stderr, "fuzz: the child ended with wait status 0x%x\n", status);
        __builtin_trap();
    }
    std::memcpy(__start___sancov_cntrs, sharedCounters, counterCount());
}
