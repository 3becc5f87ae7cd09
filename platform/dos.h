// What the program expects of DOS and its C library, on a system that is not
// DOS. Nothing else in the program knows the difference.
#pragma once

#include <cstdio>
#include <string>

// Which files an open takes. The program's own files must be regular files,
// so that no open ever waits on a FIFO or a device: anything else opens as no
// file. The MIDI input may be any file but a directory; a FIFO then waits
// for its writer, as any reader would.
enum class dosFiles { regular, anyButDirectory };

// Opens a file by a DOS-style name: a backslash separates directories, and
// where the exact path does not exist each component is matched without
// regard to letter case. Mode "rt" reads text with "\r\n" as one line end.
FILE* dosOpen(const char* name, const char* mode, dosFiles accepted = dosFiles::regular);

// The path on this system that a DOS name leads to, resolved as dosOpen
// resolves it.
std::string dosPath(const char* name);

// Whether the open file f and the file that name leads to are one file.
bool dosSameFile(FILE* f, const char* name);

// From here on standard input reads in text mode, std::cin included: "\r\n"
// arrives as one "\n", and a lone "\r" stays.
void dosTextInput();

// One key from standard input, taken without Enter and echoed; off a
// terminal, the next character of the input. EOF when the input has ended.
int dosReadKey();
