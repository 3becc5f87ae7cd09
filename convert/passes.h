// The two conversion passes over the merged MIDI events.
#pragma once

#include <cstdio>

class midiFile;

// Pass 1 counts the XM channels the song needs; pass 2 writes the rows to out.
void runPass(midiFile& midi, int pass, FILE* out);
int allocChannel(int pass);
