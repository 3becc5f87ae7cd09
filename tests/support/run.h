// End-to-end harness: a temporary working directory, the programs run in it
// with a scripted standard input or on a pseudo-terminal, and every file the
// directory holds afterwards.
#pragma once

#include <map>
#include <string>

#include "support/midibytes.h"

// A fresh directory, removed with everything in it when the object goes.
class tempDir {
public:
    tempDir();
    ~tempDir();
    tempDir(const tempDir&) = delete;
    tempDir& operator=(const tempDir&) = delete;

    const std::string& path() const { return root; }
    // The full path of name, a path relative to the directory.
    std::string file(const std::string& name) const;
    // Writes name (relative, directories created as needed).
    void write(const std::string& name, const bytes& content) const;
    void write(const std::string& name, const std::string& text) const;
    // Every regular file below the directory, by relative path, with its bytes.
    std::map<std::string, bytes> files() const;

private:
    std::string root;
};

bytes toBytes(const std::string& text);
