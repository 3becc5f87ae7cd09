// One conversion, in its fixed order, from a MIDI file the dialogue has
// accepted to the module's last instrument.
#pragma once

#include <cstdio>

class midiFile;

// Pass 1, the channel count, the module header, pass 2, then the end of the
// module; out is the module file just created under fileName.
void convertMidi(midiFile& midi, FILE* out, const char* fileName);

// The end of the module after pass 2: the tail rows, the header patch, the
// instruments; closes the module and frees the pattern buffer.
void finishModule(FILE* out, const char* fileName);
