// The two builds of Sonafex, side by side. convert32 is the protected-mode
// program; convert16 the real-mode one. Every point in which they differ is
// named here, and nowhere else does the code test which build it is.
#pragma once

#include <cstdint>

#ifndef SONAFEX_16BIT
#error "SONAFEX_16BIT must be defined to 0 or 1 by the build"
#endif

namespace profile {

#if SONAFEX_16BIT

inline constexpr bool kIs16Bit = true;
// The real-mode compiler's int: the converter's counters and the numeric answers.
using Int = int16_t;
// Division / rows per quarter note, as the real-mode compiler's unsigned quotient.
using TicksPerRow = uint16_t;
// One far-heap allocation holds at most this many bytes, and none of 0 bytes.
inline constexpr uint32_t kChunkAllocLimit = 65510;
inline constexpr bool kEmptyAllocFails = true;
// The track array is one allocation: 1559 tracks fit, 1560 do not, and from
// 1561 on its size no longer fits the 16-bit size of an allocation.
inline constexpr uint32_t kTrackAllocLimit = 1559;
inline constexpr uint32_t kTrackCountLimit = 1560;
inline constexpr const char* kSamplePathPrefix = "samples/";
inline constexpr const char* kSamplePathSuffix = ".xi";
inline constexpr const char* kDefaultInstrumentPath = "samples/00.xi";
// The sample count of a copied instrument reads the keymap bytes unsigned.
inline constexpr bool kKeymapSigned = false;
// The overwrite answer is one key, echoed, taken without Enter.
inline constexpr bool kOverwriteSingleKey = true;
// The tempo cells round rows per second times 2.5 to single precision once.
inline constexpr bool kTempoRoundsOnce = true;

#else

inline constexpr bool kIs16Bit = false;
using Int = int32_t;
using TicksPerRow = int32_t;
inline constexpr uint32_t kChunkAllocLimit = UINT32_MAX;
inline constexpr bool kEmptyAllocFails = false;
inline constexpr uint32_t kTrackAllocLimit = UINT16_MAX;
inline constexpr uint32_t kTrackCountLimit = UINT16_MAX;
inline constexpr const char* kSamplePathPrefix = "SAMPLES\\";
inline constexpr const char* kSamplePathSuffix = ".XI";
inline constexpr const char* kDefaultInstrumentPath = "SAMPLES\\00.XI";
inline constexpr bool kKeymapSigned = true;
inline constexpr bool kOverwriteSingleKey = false;
// Rows per second is rounded to single precision first, then the product.
inline constexpr bool kTempoRoundsOnce = false;

#endif

}  // namespace profile
