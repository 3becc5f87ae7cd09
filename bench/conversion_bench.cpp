// How fast the reader steps through the merged events of a large song, and
// how fast convert32 converts it, in events per second. The stepping must
// allocate nothing: every allocation made during it is counted, and a
// count above 0 fails the benchmark.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/allocations.h"
#include "midi/midi.h"
#include "support/largemidi.h"
#include "support/run.h"

const char* const kConvert = SONAFEX_CONVERT;

// A run the harness cannot make or finish leaves nothing to measure.
void harnessFault(const std::string& what) {
    std::fprintf(stderr, "sonafex_bench: %s\n", what.c_str());
    std::exit(1);
}

namespace {

constexpr int kEvents = 1000000;

const bytes& song() {
    static const bytes s = denseSong(kEvents);
    return s;
}

// Every event the passes would act on, in the merge's order.
long stepThrough(midiFile& file) {
    long events = 0;
    while (!file.allTracksDone()) {
        midiTrack* track = file.track(file.earliestTrack());
        benchmark::DoNotOptimize(track->currentEvent()->command);
        track->nextEvent();
        ++events;
    }
    return events;
}

void readerStepping(benchmark::State& state) {
    midiMemorySource source(song().data(), song().size());
    midiFile file;
    long beforeReading = allocationCount();
    file.read(source);
    // Reading allocates (the tracks and their bodies): the count sees it.
    state.counters["allocations reading"] = static_cast<double>(allocationCount() - beforeReading);
    long events = 0;
    long allocated = 0;
    for (auto _ : state) {
        file.rewind();
        long before = allocationCount();
        events += stepThrough(file);
        allocated += allocationCount() - before;
    }
    state.counters["events"] = benchmark::Counter(static_cast<double>(events),
                                                  benchmark::Counter::kIsRate);
    state.counters["allocations stepping"] = static_cast<double>(allocated);
    if (allocated != 0) state.SkipWithError("stepping allocated memory");
}

void conversion(benchmark::State& state) {
    tempDir dir;
    std::filesystem::copy(SONAFEX_DATA, dir.path(), std::filesystem::copy_options::recursive);
    dir.write("song.mid", song());
    midiMemorySource source(song().data(), song().size());
    midiFile file;
    file.read(source);
    const long events = stepThrough(file);
    for (auto _ : state) {
        runResult run = runProgram(kConvert, dir, "song.mid\n\n8\n0\n");
        if (run.status != 0) state.SkipWithError("the conversion failed");
        state.PauseTiming();
        std::filesystem::remove(dir.file("song.xm"));
        state.ResumeTiming();
    }
    state.counters["events"] = benchmark::Counter(
        static_cast<double>(events * state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(readerStepping)->Unit(benchmark::kMillisecond);
BENCHMARK(conversion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
