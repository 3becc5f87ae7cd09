// The two conversion passes over the merged MIDI events.
#pragma once

#include <cstdint>
#include <cstdio>

class midiFile;

// Pass 1 counts the XM channels the song needs; pass 2 writes the rows to out.
void runPass(midiFile& midi, int pass, FILE* out);
int allocChannel(int pass);
// The note delay, in ticks of the current speed, of a note at tick time
// whose row begins at rowTime.
uint8_t noteDelay(uint32_t time, uint16_t division);
// The song needs more XM channels than the format allows: says so, exit 1.
[[noreturn]] void refuseChannelLimit();
