#include "platform/dos.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entry of directory dir whose name equals component but for letter
// case; the component itself when there is none. Of several such entries the
// one that sorts first wins, so the choice does not depend on the directory's
// order.
std::string matchEntry(const std::string& dir, const std::string& component) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) {
        return component;
    }
    std::string found;
    while (const dirent* entry = readdir(d)) {
        if (strcasecmp(entry->d_name, component.c_str()) == 0 &&
            (found.empty() || found.compare(entry->d_name) > 0)) {
            found = entry->d_name;
        }
    }
    closedir(d);
    return found.empty() ? component : found;
}

// The path of a DOS name on this system: backslashes become slashes, and
// every component that does not exist as written takes the name of an entry
// that differs from it only in letter case.
std::string resolve(const char* name) {
    std::string path;
    const char* p = name;
    while (*p != '\0') {
        if (isSeparator(*p)) {
            path += '/';
            ++p;
            continue;
        }
        const char* end = p;
        while (*end != '\0' && !isSeparator(*end)) {
            ++end;
        }
        std::string component(p, end);
        path += exists(path + component) ? component : matchEntry(path, component);
        p = end;
    }
    return path;
}

// Text mode as DOS reads it: "\r\n" arrives as one "\n".
ssize_t readText(void* cookie, char* buffer, size_t size) {
    FILE* raw = static_cast<FILE*>(cookie);
    size_t n = 0;
    while (n < size) {
        int c = getc(raw);
        if (c == EOF) {
            break;
        }
        if (c == '\r') {
            int next = getc(raw);
            if (next == '\n') {
                c = '\n';
            } else if (next != EOF) {
                ungetc(next, raw);
            }
        }
        buffer[n++] = static_cast<char>(c);
    }
    return static_cast<ssize_t>(n);
}

int closeText(void* cookie) {
    return fclose(static_cast<FILE*>(cookie));
}

FILE* openText(const std::string& path) {
    FILE* raw = fopen(path.c_str(), "rb");
    if (raw == nullptr) {
        return nullptr;
    }
    cookie_io_functions_t functions{readText, nullptr, nullptr, closeText};
    FILE* text = fopencookie(raw, "r", functions);
    if (text == nullptr) {
        fclose(raw);
    }
    return text;
}

// The terminal's own mode while a single key is read, and whether it must
// still be put back.
termios savedMode;
volatile sig_atomic_t modeChanged = 0;

void restoreMode() {
    if (modeChanged) {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
        modeChanged = 0;
    }
}

void restoreAndRaise(int sig) {
    restoreMode();
    signal(sig, SIG_DFL);
    raise(sig);
}

// Puts the terminal back on every way out of the program, once installed;
// a signal that the program was started to ignore stays ignored.
void guardTerminal() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    std::atexit(restoreMode);
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
        if (signal(sig, restoreAndRaise) == SIG_IGN) {
            signal(sig, SIG_IGN);
        }
    }
}

// One key from the terminal: no line editing and no echo of its own, so the
// key arrives the moment it is pressed.
int readTerminalKey() {
    termios mode;
    if (tcgetattr(STDIN_FILENO, &mode) != 0) {
        return getchar();
    }
    guardTerminal();
    savedMode = mode;
    mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    modeChanged = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    int key = getchar();
    restoreMode();
    return key;
}

}  // namespace

FILE* dosOpen(const char* name, const char* mode) {
    std::string path = resolve(name);
    // DOS opens no directory as a file; here one would read as an empty file.
    if (isDirectory(path)) {
        return nullptr;
    }
    if (std::strcmp(mode, "rt") == 0) {
        return openText(path);
    }
    return fopen(path.c_str(), mode);
}

bool dosSameFile(FILE* f, const char* name) {
    struct stat open;
    struct stat named;
    return fstat(fileno(f), &open) == 0 && stat(resolve(name).c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

int dosReadKey() {
    int key = isatty(STDIN_FILENO) ? readTerminalKey() : getchar();
    if (key != EOF) {
        putchar(key);
        fflush(stdout);
    }
    return key;
}
