// Writing the tools' output files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes content to path whole; on failure says so on standard error.
bool saveFile(const std::string& path, const std::vector<uint8_t>& content);

// samples.dat: for each sample id, in order, the base name of its .xi file
// left-aligned in an 8-byte record and filled with blanks.
std::vector<uint8_t> samplesDat(const std::vector<std::string>& names);
