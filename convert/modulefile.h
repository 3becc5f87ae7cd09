// The module file as the run writes it. Every write, seek and close of the
// module goes through here, so that a full disk ends the run with one
// message instead of a success over a broken module. The module is written
// under a temporary name and takes the output file name only when it is
// complete; every other end of the run removes it and leaves the output
// name as it was.
#pragma once

#include <cstddef>
#include <cstdio>

// Creates the module for the output file name, as the run knows it, which
// the messages name; nullptr when it cannot be created.
FILE* createModule(const char* name);
// The module opened again for update, for the header patch; nullptr when
// that fails.
FILE* reopenModule();
// Each of these ends the run with "Can't write file" and status 1 when it fails.
void writeModule(FILE* module, const void* data, size_t size);
void seekModule(FILE* module, long offset, int whence);
void closeModule(FILE* module);
// Closes the finished module and gives it the output file name.
void completeModule(FILE* module);
