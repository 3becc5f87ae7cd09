// The XM module: header, packed 64-row patterns, the tail rows and the
// header patch.
#pragma once

#include <cstdint>
#include <cstdio>

// An XM module holds at most this many patterns, and its order table as
// many entries.
inline constexpr int kMaxPatterns = 256;

void writeXmHeader(FILE* out, const char* fileName);
void startPattern(FILE* out);
void writeRow(FILE* out);
// Rows after the last event, until a new pattern begins.
void writeTailRows(FILE* out);
// Closes out, reopens the module by its name for update, patches the counts
// and the order table in, and answers the reopened file standing at its end.
FILE* patchHeader(FILE* out, const char* fileName);
// Frees the pattern buffer at the end of the run.
void releasePatternBuffer();
