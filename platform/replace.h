// A file written under a temporary name in the directory of the file it
// replaces, and given that file's name only once it is complete: the name
// shows the old file or the whole new one, never a part.
#pragma once

#include <cstdio>

// What a DOS name leads to.
enum class dosEntry {
    none,   // nothing is there
    file,   // a regular file, also through a symbolic link
    other,  // a directory, FIFO, device, or a symbolic link that leads nowhere
};
dosEntry dosLookup(const char* name);

// Creates the file that will replace the one name leads to, empty and open
// for writing ("wb"), in that file's directory: a symbolic link stays and its
// target is replaced. nullptr when name leads to something other than a
// regular file, when the file there may not be written, or when its
// directory takes no new file. One replacement at a time.
FILE* dosCreateReplacement(const char* name);
// The replacement opened again, for update ("r+b").
FILE* dosReopenReplacement();
// Gives the closed replacement the name it replaces, with the replaced
// file's permission bits (a new file those that fopen would give it); false
// when that fails.
bool dosCommitReplacement();
// Removes the replacement, if there is one. Runs at every end of the program.
void dosDiscardReplacement();
