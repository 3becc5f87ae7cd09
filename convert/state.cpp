/*
 * Static storage starts at zero, and 0 in chNote is a note and not kNoNote, so clearNotes has to
 * run before a channel can count as free.
 */
#include "convert/state.h"

#include <algorithm>
#include <iterator>

uint8_t chNote[kMaxChannels];
uint8_t chMidiChannel[kMaxChannels];
uint8_t chVelocity[kMaxChannels];
uint8_t chDelay[kMaxChannels];
uint8_t programOf[kMidiChannels];

uint8_t* patternBuf;
uint16_t patternPos;
profile::Int patternCount;
profile::Int patternRow;

profile::Int rowsPerQuarter;
profile::Int transpose;

uint32_t tempoUs;
uint8_t tempoChanged;
uint8_t speed;

profile::Int channelCount;

uint32_t rowTime;

void clearNotes() {
    std::fill(std::begin(chMidiChannel), std::end(chMidiChannel), 0);
    std::fill(std::begin(chNote), std::end(chNote), kNoNote);
}
