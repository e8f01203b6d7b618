// The one set-up a benchmark program's benchmarks share, made on first use.
#pragma once

#include <benchmark/benchmark.h>

#include <exception>
#include <memory>

namespace kivbench {

// The program's Setup; nil, with the benchmark ended by SkipWithError(why), when it could not be
// made or is not Ready(). A set-up that throws is caught here, so that what it made goes with it.
template <class Setup>
Setup* SharedSetup(benchmark::State& state, const char* why) {
    static const std::unique_ptr<Setup> setup = []() -> std::unique_ptr<Setup> {
        try {
            return std::make_unique<Setup>();
        } catch (const std::exception&) {
            return nullptr;
        }
    }();
    if (setup && setup->Ready()) return setup.get();
    state.SkipWithError(why);
    return nullptr;
}

}  // namespace kivbench
