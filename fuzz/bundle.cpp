#include "fuzz/bundle.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr size_t kAnswers = 2;
constexpr size_t kSectionHead = 5;  // kind and length
// The input name cut at its first dot, with ".xm".
constexpr const char* kDefaultOutput = "song.xm";

const char* const kFixedPaths[] = {kBundleSong, "smpalias.dat", "smpname.dat", "samples.dat"};

// name less its ".." steps (each with the separator after it) and the
// separators in front, so that it leads nowhere outside the current
// directory. A backslash counts as a separator, as the program reads names.
std::string insideName(const std::string& name) {
    std::string inside;
    size_t at = 0;
    while (at <= name.size()) {
        size_t end = std::min(name.find_first_of("/\\", at), name.size());
        if (name.compare(at, end - at, "..") != 0) {
            inside.append(name, at, end - at + (end < name.size() ? 1 : 0));
        }
        at = end + 1;
    }
    inside.erase(0, inside.find_first_not_of("/\\"));
    return inside;
}

// A section's content as an answer: up to its first line end, NULs left
// out, and no "\r" at its end, which would read as part of the line end.
std::string answerLine(const std::vector<uint8_t>& content) {
    std::string line(content.begin(), std::find(content.begin(), content.end(), '\n'));
    line.erase(std::remove(line.begin(), line.end(), '\0'), line.end());
    line.erase(line.find_last_not_of('\r') + 1);
    return line;
}

// A file section's content: its path up to the first NUL, then the file.
bundleFile namedFile(const std::vector<uint8_t>& content) {
    auto nul = std::find(content.begin(), content.end(), 0);
    std::string path = insideName(std::string(content.begin(), nul));
    return {path, std::vector<uint8_t>(nul == content.end() ? nul : nul + 1, content.end())};
}

void putFile(bundle& b, bundleFile file) {
    if (file.path.empty()) return;
    for (bundleFile& f : b.files) {
        if (f.path == file.path) {
            f = std::move(file);
            return;
        }
    }
    b.files.push_back(std::move(file));
}

void putSection(bundle& b, bundleKind kind, const std::vector<uint8_t>& content) {
    switch (kind) {
    case bundleKind::file:
        putFile(b, namedFile(content));
        return;
    case bundleKind::outputName:
        b.outputName = insideName(answerLine(content));
        return;
    case bundleKind::overwrite:
        b.overwrite = answerLine(content);
        return;
    default:
        putFile(b, {kFixedPaths[static_cast<size_t>(kind)], content});
    }
}

void appendSection(std::vector<uint8_t>& out, bundleKind kind, const std::string& head,
                   const std::vector<uint8_t>& body) {
    uint32_t length = static_cast<uint32_t>(head.size() + body.size());
    out.push_back(static_cast<uint8_t>(kind));
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(length >> shift));
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), body.begin(), body.end());
}

bundleKind kindOf(const std::string& path) {
    for (size_t k = 0; k < std::size(kFixedPaths); ++k) {
        if (path == kFixedPaths[k]) return static_cast<bundleKind>(k);
    }
    return bundleKind::file;
}

// Makes the directories that lead to path.
void makeParents(const std::string& path) {
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        mkdir(path.substr(0, slash).c_str(), 0755);
    }
}

}  // namespace

std::string bundleOutputName(const bundle& b) {
    std::string name = b.outputName.empty() ? kDefaultOutput : b.outputName;
    return name.find('.') == std::string::npos ? name + ".xm" : name;
}

std::string bundleDialogue(const bundle& b, bool outputExists) {
    return std::string(kBundleSong) + "\n" + b.outputName + "\n" +
           (outputExists ? b.overwrite + "\n" : "") + std::to_string(b.rows) + "\n" +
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
        putSection(b, static_cast<bundleKind>(kind), std::vector<uint8_t>(data + at, data + at + take));
        at += take;
    }
    return b;
}

std::vector<uint8_t> packBundle(const bundle& b) {
    std::vector<uint8_t> out = {static_cast<uint8_t>(b.rows), static_cast<uint8_t>(b.octaves)};
    for (const bundleFile& f : b.files) {
        bundleKind kind = kindOf(f.path);
        appendSection(out, kind, kind == bundleKind::file ? f.path + '\0' : "", f.content);
    }
    if (!b.outputName.empty()) appendSection(out, bundleKind::outputName, b.outputName, {});
    if (!b.overwrite.empty()) appendSection(out, bundleKind::overwrite, b.overwrite, {});
    return out;
}

void writeWholeFile(const std::string& path, const void* data, size_t size) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
}

void writeBundle(const bundle& b) {
    for (const bundleFile& f : b.files) {
        makeParents(f.path);
        writeWholeFile(f.path, f.content.data(), f.content.size());
    }
}
