// Writing the tools' output files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes content to path whole; on failure says so on standard error.
bool saveFile(const std::string& path, const std::vector<uint8_t>& content);
