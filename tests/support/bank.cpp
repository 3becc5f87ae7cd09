// The tests' own bank, built from the fixture data files wherever the tests
// run: programs 8k..8k+7 play sample k, and sample k is called "Sample k".
#include <iostream>

#include "convert/samplebank.h"

sampleBank bank(SONAFEX_FIXTURES "/smpalias.dat", SONAFEX_FIXTURES "/smpname.dat");
