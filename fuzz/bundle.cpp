#include "fuzz/bundle.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

constexpr size_t kAnswers = 2;
constexpr size_t kSectionHead = 5;  // kind and length
constexpr size_t kBaseNameSize = 8;
constexpr const char* kSamplesDir = "SAMPLES";

const char* const kFixedPaths[] = {kBundleSong, "smpalias.dat", "smpname.dat", "samples.dat"};

// An .xi file's path from its base name: letters, digits and '_' only.
std::string instrumentPath(const std::vector<uint8_t>& content, size_t& skip) {
    std::string name;
    for (skip = 0; skip < content.size() && content[skip] != 0; ++skip) {
        char c = static_cast<char>(content[skip]);
        if (name.size() < kBaseNameSize && (std::isalnum(static_cast<unsigned char>(c)) || c == '_')) {
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    skip = std::min(skip + 1, content.size());
    return std::string(kSamplesDir) + "/" + (name.empty() ? "_" : name) + ".XI";
}

bundleFile makeFile(uint8_t kind, std::vector<uint8_t> content) {
    if (kind == static_cast<uint8_t>(bundleKind::instrument)) {
        size_t skip = 0;
        std::string path = instrumentPath(content, skip);
        content.erase(content.begin(), content.begin() + static_cast<long>(skip));
        return {path, content};
    }
    return {kFixedPaths[kind], content};
}

void putFile(bundle& b, bundleFile file) {
    for (bundleFile& f : b.files) {
        if (f.path == file.path) {
            f = std::move(file);
            return;
        }
    }
    b.files.push_back(std::move(file));
}

}  // namespace

std::string bundleDialogue(const bundle& b) {
    return std::string(kBundleSong) + "\n\n" + std::to_string(b.rows) + "\n" +
           std::to_string(b.octaves) + "\n";
}

bundle unpackBundle(const uint8_t* data, size_t size) {
    bundle b;
    if (size < kAnswers) return b;
    b.rows = static_cast<int8_t>(data[0]);
    b.octaves = static_cast<int8_t>(data[1]);
    size_t at = kAnswers;
    while (size - at >= kSectionHead) {
        uint8_t kind = data[at] % static_cast<uint8_t>(bundleKind::count);
        uint32_t length = data[at + 1] | data[at + 2] << 8 | data[at + 3] << 16 |
                          static_cast<uint32_t>(data[at + 4]) << 24;
        at += kSectionHead;
        size_t take = std::min<size_t>(length, size - at);
        putFile(b, makeFile(kind, std::vector<uint8_t>(data + at, data + at + take)));
        at += take;
    }
    return b;
}

std::vector<uint8_t> packBundle(const bundle& b) {
    std::vector<uint8_t> out = {static_cast<uint8_t>(b.rows), static_cast<uint8_t>(b.octaves)};
    for (const bundleFile& f : b.files) {
        uint8_t kind = static_cast<uint8_t>(bundleKind::instrument);
        std::vector<uint8_t> content = f.content;
        for (uint8_t k = 0; k < kind; ++k) {
            if (f.path == kFixedPaths[k]) kind = k;
        }
        if (kind == static_cast<uint8_t>(bundleKind::instrument)) {
            std::string base = f.path.substr(f.path.rfind('/') + 1);
            base = base.substr(0, base.find('.'));
            content.insert(content.begin(), 0);
            content.insert(content.begin(), base.begin(), base.end());
        }
        uint32_t length = static_cast<uint32_t>(content.size());
        out.push_back(kind);
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(length >> shift));
        out.insert(out.end(), content.begin(), content.end());
    }
    return out;
}

void writeWholeFile(const std::string& path, const void* data, size_t size) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
}

void writeBundle(const bundle& b) {
    mkdir(kSamplesDir, 0755);
    for (const bundleFile& f : b.files) {
        writeWholeFile(f.path, f.content.data(), f.content.size());
    }
}
