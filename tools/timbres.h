// The instruments Sonafex ships, each synthesised from nothing but its
// recipe here: no recording and no other program's instrument goes in.
#pragma once

#include <string>
#include <vector>

#include "tools/xi.h"

namespace timbres {

struct timbre {
    const char* file;  // base name of its .xi file
    xi::instrument (*make)();
};

// Every timbre, the default instrument "00" among them.
const std::vector<timbre>& all();

}  // namespace timbres
