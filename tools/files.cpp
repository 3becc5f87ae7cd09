#include "tools/files.h"

#include <cstdio>

bool saveFile(const std::string& path, const std::vector<uint8_t>& content) {
    FILE* f = std::fopen(path.c_str(), "wb");
    bool written = f && std::fwrite(content.data(), 1, content.size(), f) == content.size();
    if (f && std::fclose(f) != 0) {
        written = false;
    }
    if (!written) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    }
    return written;
}
