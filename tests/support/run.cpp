#include "support/run.h"

#include "tools/files.h"
#include "tools/xi.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;
using steadyClock = std::chrono::steady_clock;

tempDir::tempDir() {
    std::string pattern = (fs::temp_directory_path() / "sonafex-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        harnessFault("cannot create a temporary directory");
    }
    root = pattern;
}

tempDir::~tempDir() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

std::string tempDir::file(const std::string& name) const {
    return root + "/" + name;
}

void tempDir::write(const std::string& name, const bytes& content) const {
    fs::path target = file(name);
    std::error_code ignored;
    fs::create_directories(target.parent_path(), ignored);
    writeFile(target.string(), content);
}

void tempDir::write(const std::string& name, const std::string& text) const {
    write(name, toBytes(text));
}

fileMap tempDir::files() const {
    fileMap found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            found[fs::relative(entry.path(), root).string()] = readFile(entry.path().string());
        }
    }
    return found;
}

bytes toBytes(const std::string& text) {
    return bytes(text.begin(), text.end());
}

void expectSameFiles(const fileMap& actual, const fileMap& expected) {
    for (const auto& [name, content] : expected) {
        auto found = actual.find(name);
        if (found == actual.end()) {
            harnessFault("missing file " + name);
            continue;
        }
        const bytes& got = found->second;
        auto [at, ignored] = std::mismatch(got.begin(), got.end(), content.begin(), content.end());
        if (got != content) {
            harnessFault("file " + name + " differs at offset " + std::to_string(at - got.begin()) +
                         ": " + std::to_string(got.size()) + " bytes, expected " +
                         std::to_string(content.size()));
        }
    }
    for (const auto& [name, content] : actual) {
        if (expected.count(name) == 0) {
            harnessFault("unexpected file " + name + " of " + std::to_string(content.size()) +
                         " bytes");
        }
    }
}

namespace {

steadyClock::time_point deadlineFromNow() {
    return steadyClock::now() + std::chrono::seconds(kRunTimeout);
}

int msLeft(steadyClock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steadyClock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void expectNoSanitizerReport(const std::string& text) {
    for (const char* marker : {"AddressSanitizer", "runtime error:", "LeakSanitizer"}) {
        if (text.find(marker) != std::string::npos) {
            harnessFault("sanitizer report:\n" + text);
            return;
        }
    }
}

void takeStatus(runResult& result, int waitStatus) {
    if (WIFEXITED(waitStatus)) {
        result.status = WEXITSTATUS(waitStatus);
    } else if (WIFSIGNALED(waitStatus)) {
        result.signal = WTERMSIG(waitStatus);
    }
}

// The child's side of a run, once its standard files are in place.
[[noreturn]] void execIn(const std::string& dir, const char* program) {
    if (chdir(dir.c_str()) == 0) {
        std::signal(SIGPIPE, SIG_DFL);
        execl(program, program, static_cast<char*>(nullptr));
    }
    _exit(127);
}

// Appends what fd holds to text; false once fd is at its end.
bool readInto(int fd, std::string& text) {
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
        text.append(buffer, static_cast<size_t>(n));
        return true;
    }
    return n < 0 && (errno == EAGAIN || errno == EINTR);
}

void closeFd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

}  // namespace

runResult runProgram(const std::string& program, const tempDir& dir, const std::string& input,
                     const std::function<void()>& prepare) {
    std::signal(SIGPIPE, SIG_IGN);  // the program may end before it has read all input
    runResult result;
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        harnessFault("cannot create pipes");
        return result;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        if (prepare) {
            prepare();
        }
        execIn(dir.path(), program.c_str());
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    fcntl(in[1], F_SETFL, O_NONBLOCK);

    size_t written = 0;
    bool timedOut = false;
    auto deadline = deadlineFromNow();
    while (out[0] >= 0 || err[0] >= 0) {
        if (in[1] >= 0 && written == input.size()) {
            closeFd(in[1]);
        }
        pollfd fds[] = {{in[1], POLLOUT, 0}, {out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        int ready = poll(fds, 3, msLeft(deadline));
        if (ready == 0 || (ready < 0 && errno != EINTR)) {
            timedOut = true;
            break;
        }
        if (fds[0].revents != 0) {
            ssize_t n = write(in[1], input.data() + written, input.size() - written);
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                closeFd(in[1]);
            }
            written += n > 0 ? static_cast<size_t>(n) : 0;
        }
        if (fds[1].revents != 0 && !readInto(out[0], result.out)) {
            closeFd(out[0]);
        }
        if (fds[2].revents != 0 && !readInto(err[0], result.err)) {
            closeFd(err[0]);
        }
    }
    if (timedOut) {
        kill(pid, SIGKILL);
        harnessFault("the program did not end within " + std::to_string(kRunTimeout) +
                     " s; output:\n" + result.out);
    }
    closeFd(in[1]);
    closeFd(out[0]);
    closeFd(err[0]);
    int waitStatus = 0;
    waitpid(pid, &waitStatus, 0);
    takeStatus(result, waitStatus);
    expectNoSanitizerReport(result.err);
    return result;
}

terminalSession::terminalSession(const std::string& program, const tempDir& dir) {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        harnessFault("cannot open a pseudo-terminal");
        return;
    }
    child = fork();
    if (child == 0) {
        close(master);
        if (login_tty(slave) != 0) {
            _exit(127);
        }
        execIn(dir.path(), program.c_str());
    }
    // The parent keeps the slave open, so the terminal and its mode outlive the program.
    fcntl(master, F_SETFL, O_NONBLOCK);
}

terminalSession::~terminalSession() {
    if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    closeFd(master);
    closeFd(slave);
}

void terminalSession::readScreen(int timeoutMs) {
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) <= 0) {
        return;
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(master, buffer, sizeof buffer)) > 0) {
        screen.append(buffer, static_cast<size_t>(n));
    }
}

bool terminalSession::waitUntil(const std::function<bool()>& done, const std::string& what) {
    auto deadline = deadlineFromNow();
    for (;;) {
        readScreen(20);
        if (done()) {
            return true;
        }
        if (child <= 0 || msLeft(deadline) == 0) {
            harnessFault(std::string(child <= 0 ? "the program ended" : "timed out") + " before " +
                         what + "; the screen shows:\n" + screen);
            return false;
        }
        int waitStatus = 0;
        if (waitpid(child, &waitStatus, WNOHANG) == child) {
            takeStatus(result, waitStatus);
            child = -1;
        }
    }
}

bool terminalSession::waitFor(const std::string& text) {
    return waitUntil([&] { return screen.find(text) != std::string::npos; },
                     "the screen showed \"" + text + "\"");
}

bool terminalSession::waitForLineMode(bool on) {
    return waitUntil([&] { return ((mode().c_lflag & ICANON) != 0) == on; },
                     on ? "line editing was on" : "line editing was off");
}

void terminalSession::type(const std::string& keys) {
    if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
        harnessFault("cannot type \"" + keys + "\"");
    }
}

void terminalSession::sendSignal(int sig) {
    if (child > 0) {
        kill(child, sig);
    }
}

termios terminalSession::mode() const {
    termios current{};
    tcgetattr(slave, &current);
    return current;
}

runResult terminalSession::finish() {
    waitUntil([&] { return child <= 0; }, "the program ended");
    readScreen(0);
    result.out = screen;
    expectNoSanitizerReport(screen);
    return result;
}

bool sameMode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::string outputQuestion(const std::string& defaultName) {
    return "Enter XM output file name [" + defaultName + "]:\n";
}

std::string overwriteQuestion(const std::string& name) {
    return "File " + name + " already exists. Overwrite? (Y/N) ";
}

std::string questions(const std::string& rowsReply, const std::string& octavesReply) {
    return "\n" + kRowsQuestion + rowsReply + kOctavesQuestion + octavesReply;
}

std::string dialogue(const std::string& defaultName, const std::string& rowsReply,
                     const std::string& octavesReply) {
    return kBanner + outputQuestion(defaultName) + questions(rowsReply, octavesReply);
}

std::string patternMessages(int begun) {
    std::string shown = "Writing pattern #0...\rProcessing MIDI file - Pass 2...\n";
    for (int n = 1; n < begun; ++n) {
        shown += "Writing pattern #" + std::to_string(n) + "...\r";
    }
    return shown + std::to_string(begun) + " patterns written." + std::string(19, ' ') + "\n";
}

bytes chordSong(const std::vector<uint8_t>& notes) {
    track t;
    for (uint8_t n : notes) {
        t.noteOn(0, 0, n, 100);
    }
    for (size_t i = 0; i < notes.size(); ++i) {
        t.noteOff(i == 0 ? 96 : 0, 0, notes[i]);
    }
    return smf(0, 96, {t});
}

std::vector<uint8_t> notesFrom(uint8_t first, int count) {
    std::vector<uint8_t> notes;
    for (int i = 0; i < count; ++i) {
        notes.push_back(static_cast<uint8_t>(first + i));
    }
    return notes;
}

// One cycle of a square wave.
bytes minimalXi() {
    xi::sample square;
    square.name = "Square";
    square.data.assign(8, 0x4000);
    square.data.resize(16, -0x4000);
    xi::instrument ins;
    ins.name = "Square";
    ins.samples = {square};
    return xi::fileBytes(ins);
}

void putMinimalData(const tempDir& dir) {
    std::string alias = "Sample Alias File - Do not edit this file!\n";
    std::string names = "Sample Name File\n";
    for (int id = 0; id < 128; ++id) {
        alias += std::to_string(id) + "\n";
        names += "Sample " + std::to_string(id) + "\n";
    }
    dir.write("smpalias.dat", alias);
    dir.write("smpname.dat", names);
    dir.write("samples.dat", samplesDat(std::vector<std::string>(128, "00")));
    dir.write("SAMPLES/00.XI", minimalXi());
}
