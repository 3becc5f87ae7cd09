#include "support/run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

tempDir::tempDir() {
    std::string pattern = (fs::temp_directory_path() / "sonafex-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot create a temporary directory";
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

std::map<std::string, bytes> tempDir::files() const {
    std::map<std::string, bytes> found;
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
