/*
 * Checks the result of each module write, seek and close, and ends the run through cannotWrite on
 * failure. createModule must come first, since it stores the name that message prints.
 */
#include "convert/modulefile.h"

#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/replace.h"

namespace {

std::string outputName;

[[noreturn]] void cannotWrite() {
    std::cout << "Can't write file " << outputName << ".\nCheck disk space and write permission.\n";
    std::exit(1);
}

}  // namespace

FILE* createModule(const char* name) {
    outputName = name;
    return dosCreateReplacement(name);
}

FILE* reopenModule() {
    return dosReopenReplacement();
}

// A write that the buffer took can still have failed on the way out.
void writeModule(FILE* module, const void* data, size_t size) {
    if (std::fwrite(data, 1, size, module) != size || std::ferror(module)) {
        cannotWrite();
    }
}

void seekModule(FILE* module, long offset, int whence) {
    if (std::fseek(module, offset, whence) != 0) {
        cannotWrite();
    }
}

void closeModule(FILE* module) {
    if (std::fclose(module) != 0) {
        cannotWrite();
    }
}

void completeModule(FILE* module) {
    // fclose flushes what is still buffered, so a full disk may show only here; committing first
    // could give the output name to a truncated module.
    closeModule(module);
    if (!dosCommitReplacement()) {
        cannotWrite();
    }
}
