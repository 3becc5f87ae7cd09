/*
 * Replaces a file through a temporary one created beside it, so that the final rename stays within
 * one directory and the name passes over in one step. Creation stores the resolved target and its
 * mode in file-level state, which the commit uses later. Reopening, committing and discarding have
 * an effect only while pending is set, so creation comes first.
 */
#include "platform/replace.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/cleanup.h"
#include "platform/dos.h"

namespace {

// Recognisable when SIGKILL leaves one behind.
constexpr char kTemporaryName[] = "sonafex-XXXXXX.tmp";
constexpr int kTemporarySuffix = 4;  // ".tmp"

// Read by the signal handlers: a fixed buffer and a flag.
char temporaryPath[PATH_MAX];
volatile sig_atomic_t pending = 0;

std::string targetPath;
mode_t targetMode = 0;

// The mask can only be read by setting it, so it is 0 for a moment; a mask of 022 gives 0644.
mode_t newFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Rename needs write permission only on the directory and would replace a read-only file, so the
// file itself is opened, without truncating it.
bool mayWrite(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

// The file that name leads to and the permission bits it will have; false
// when the name leads to something that may not be replaced.
bool findTarget(const char* name) {
    std::string path = dosPath(name);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        targetPath = path;
        targetMode = newFileMode();
        return true;
    }
    // A link that leads nowhere passes lstat but fails in realpath, and is refused.
    if (S_ISLNK(st.st_mode)) {
        char* real = realpath(path.c_str(), nullptr);
        if (real == nullptr) {
            return false;
        }
        path = real;
        std::free(real);
    }
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !mayWrite(path)) {
        return false;
    }
    targetPath = path;
    targetMode = st.st_mode & 0777;
    return true;
}

}  // namespace

dosEntry dosLookup(const char* name) {
    std::string path = dosPath(name);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        return dosEntry::none;
    }
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? dosEntry::file : dosEntry::other;
}

FILE* dosCreateReplacement(const char* name) {
    if (!findTarget(name)) {
        return nullptr;
    }
    size_t slash = targetPath.rfind('/');
    // "Songs/OUT.XM" gives "Songs/sonafex-XXXXXX.tmp"; a name without a slash gets no directory
    // part.
    std::string temporary =
        targetPath.substr(0, slash == std::string::npos ? 0 : slash + 1) + kTemporaryName;
    if (temporary.size() >= sizeof temporaryPath) {
        return nullptr;
    }
    atEveryEnd(dosDiscardReplacement);
    int fd;
    {
        // Path, file and flag change under one hold, so that a handler finds no created file with
        // pending still 0.
        endSignalsHeld held;
        temporary.copy(temporaryPath, temporary.size());
        temporaryPath[temporary.size()] = '\0';
        fd = mkostemps(temporaryPath, kTemporarySuffix, O_CLOEXEC);
        pending = fd >= 0;
    }
    if (fd < 0) {
        return nullptr;
    }
    FILE* f = fdopen(fd, "wb");
    if (f == nullptr) {
        close(fd);
        dosDiscardReplacement();
    }
    return f;
}

FILE* dosReopenReplacement() {
    return pending ? std::fopen(temporaryPath, "r+b") : nullptr;
}

bool dosCommitReplacement() {
    // mkostemps creates the file with mode 0600, so the final mode is set before the name changes.
    if (!pending || chmod(temporaryPath, targetMode) != 0) {
        return false;
    }
    // A failed rename leaves pending set, so the temporary file can still be discarded.
    endSignalsHeld held;
    if (rename(temporaryPath, targetPath.c_str()) != 0) {
        return false;
    }
    pending = 0;
    return true;
}

void dosDiscardReplacement() {
    if (pending) {
        unlink(temporaryPath);
        pending = 0;
    }
}
