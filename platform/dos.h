// What the program expects of DOS and its C library, on a system that is not
// DOS. Nothing else in the program knows the difference.
#pragma once

#include <cstdio>

// Opens a file by a DOS-style name: a backslash separates directories, and
// where the exact path does not exist each component is matched without
// regard to letter case. Mode "rt" reads text with "\r\n" as one line end.
FILE* dosOpen(const char* name, const char* mode);

// Whether the open file f and the file that name leads to are one file.
bool dosSameFile(FILE* f, const char* name);

// One key from standard input, taken without Enter and echoed, as getche did;
// EOF when the input has ended.
int dosReadKey();
