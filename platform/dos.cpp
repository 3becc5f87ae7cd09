#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>
#include <streambuf>
#include <string>

#include "platform/cleanup.h"

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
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

// Text mode as DOS reads it, over a file descriptor: "\r\n" arrives as one
// "\n", and a lone "\r" stays. A read hands over what has arrived and waits
// only when it has nothing yet, or to see what follows a "\r", so a terminal
// or a pipe answers line by line.
struct textSource {
    explicit textSource(int descriptor) : fd(descriptor) {}
    int fd;
    char block[4096];
    size_t next = 0;
    size_t end = 0;
};

// Whether the source holds a byte, reading the descriptor (and waiting for
// it) when it is empty. An error reads as the end of the file.
bool fill(textSource& source) {
    if (source.next < source.end) {
        return true;
    }
    ssize_t got;
    do {
        got = read(source.fd, source.block, sizeof source.block);
    } while (got < 0 && errno == EINTR);
    source.next = 0;
    source.end = got > 0 ? static_cast<size_t>(got) : 0;
    return source.end > 0;
}

ssize_t readText(void* cookie, char* buffer, size_t size) {
    textSource& source = *static_cast<textSource*>(cookie);
    size_t n = 0;
    while (n < size && (source.next < source.end || (n == 0 && fill(source)))) {
        char c = source.block[source.next++];
        if (c == '\r' && fill(source) && source.block[source.next] == '\n') {
            c = source.block[source.next++];
        }
        buffer[n++] = c;
    }
    return static_cast<ssize_t>(n);
}

int closeText(void* cookie) {
    auto* source = static_cast<textSource*>(cookie);
    int result = close(source->fd);
    delete source;
    return result;
}

FILE* textStream(textSource* source, cookie_close_function_t* closer) {
    cookie_io_functions_t functions{readText, nullptr, nullptr, closer};
    return fopencookie(source, "r", functions);
}

// A text-mode stream that owns fd and closes it.
FILE* openText(int fd) {
    auto* source = new (std::nothrow) textSource(fd);
    FILE* text = source != nullptr ? textStream(source, closeText) : nullptr;
    if (text == nullptr) {
        delete source;
    }
    return text;
}

// The open(2) flags of the stdio modes that the program uses: "r" and "w",
// each with "+" for update.
int openFlags(const char* mode) {
    int flags = std::strchr(mode, '+') != nullptr ? O_RDWR : mode[0] == 'w' ? O_WRONLY : O_RDONLY;
    return mode[0] == 'w' ? flags | O_CREAT | O_TRUNC : flags;
}

bool isAccepted(int fd, dosFiles accepted) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return false;
    }
    return accepted == dosFiles::regular ? S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode);
}

// A stream buffer that holds nothing of its own: every character comes
// from C's stdin as it reads then, so std::cin and stdio take turns on one
// stream, as they do while synchronised.
class stdinBuffer : public std::streambuf {
protected:
    int_type underflow() override {
        int c = std::getc(stdin);
        return c == EOF ? traits_type::eof() : std::ungetc(c, stdin);
    }
    int_type uflow() override {
        int c = std::getc(stdin);
        return c == EOF ? traits_type::eof() : c;
    }
    int_type pbackfail(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::eof();
        }
        return std::ungetc(c, stdin) == EOF ? traits_type::eof() : c;
    }
};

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

// One key from the terminal: no line editing and no echo of its own, so the
// key arrives the moment it is pressed.
int readTerminalKey() {
    termios mode;
    if (tcgetattr(STDIN_FILENO, &mode) != 0) {
        return getchar();
    }
    // The terminal is put back on every way out of the program.
    atEveryEnd(restoreMode);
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

FILE* dosOpen(const char* name, const char* mode, dosFiles accepted) {
    // Without O_NONBLOCK the open itself would wait on a FIFO or a device,
    // before the file's kind can be known.
    bool regular = accepted == dosFiles::regular;
    int fd = open(dosPath(name).c_str(), openFlags(mode) | (regular ? O_NONBLOCK : 0), 0666);
    if (fd < 0) {
        return nullptr;
    }
    if (!isAccepted(fd, accepted)) {
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = std::strcmp(mode, "rt") == 0 ? openText(fd) : fdopen(fd, mode);
    if (f == nullptr) {
        close(fd);
    }
    return f;
}

// The path of a DOS name on this system: backslashes become slashes, and
// every component that does not exist as written takes the name of an entry
// that differs from it only in letter case.
std::string dosPath(const char* name) {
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

bool dosSameFile(FILE* f, const char* name) {
    struct stat open;
    struct stat named;
    return fstat(fileno(f), &open) == 0 && stat(dosPath(name).c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

void dosTextInput() {
    // std::cin keeps the stdin it was built with; it is given a buffer over
    // the text-mode stream.
    static textSource source(STDIN_FILENO);
    static FILE* text = textStream(&source, nullptr);
    if (text == nullptr) {
        return;
    }
    static stdinBuffer buffer;
    stdin = text;
    std::cin.rdbuf(&buffer);
}

int dosReadKey() {
    int key = isatty(STDIN_FILENO) ? readTerminalKey() : getchar();
    if (key != EOF) {
        putchar(key);
        fflush(stdout);
    }
    return key;
}
