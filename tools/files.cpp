/*
 * Puts whole byte vectors into files and lays out fixed-width name records.
 */
#include "tools/files.h"

#include <cstdio>

bool saveFile(const std::string& path, const std::vector<uint8_t>& content) {
    FILE* f = std::fopen(path.c_str(), "wb");
    bool written = f && std::fwrite(content.data(), 1, content.size(), f) == content.size();
    // Closing flushes buffered bytes, so a write can still fail here.
    if (f && std::fclose(f) != 0) {
        written = false;
    }
    if (!written) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    }
    return written;
}

std::vector<uint8_t> samplesDat(const std::vector<std::string>& names) {
    constexpr size_t kRecordSize = 8;
    std::vector<uint8_t> records;
    for (std::string name : names) {
        // Pads GUITAR with two blanks; a name over eight characters is cut.
        name.resize(kRecordSize, ' ');
        records.insert(records.end(), name.begin(), name.end());
    }
    return records;
}
