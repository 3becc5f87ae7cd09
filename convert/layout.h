// Byte layouts of the module and of the .xi files as tables of fields, each
// following the one before, checked at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/littleendian.h"

struct field {
    long offset;
    size_t width;
    constexpr long end() const { return offset + static_cast<long>(width); }
};

constexpr bool follows(field a, field b) {
    return a.end() == b.offset;
}

// A little-endian value that fills field f of the bytes at base.
inline void putField(uint8_t* base, field f, uint32_t value) {
    putLe(base + f.offset, value, static_cast<int>(f.width));
}
