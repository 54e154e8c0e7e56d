// QueryTweak over every id against the in-memory platform, for catching
// regressions in the engine's own cost (no Wine, no system calls): once on
// the bench's before-state (nothing in effect) and once after applying every
// benchmarked tweak, plus each id on its own.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_state.h"
#include "engine/catalog.h"
#include "engine/tweak_engine.h"
#include "platform/memory/memory_platform.h"

namespace {

// Empty on success, else what failed.
std::string Prepare(ql::MemoryPlatform& p, bool applied) {
    const std::string error = bench::PrepareRegistry(p.registry);
    if (!error.empty()) return error;
    for (const char* name : bench::kBenchServices) p.services.Install(name, ql::kServiceDemandStart);
    if (applied) {
        CTweakEngine engine;
        for (int i = 0; i < bench::kAppliedIdCount; ++i) engine.ApplyTweak(bench::kAppliedIds[i]);
    }
    p.registry.ClearLog();
    p.services.ClearLog();
    return "";
}

void QueryAllIds(benchmark::State& state) {
    ql::MemoryPlatform p;
    const std::string error = Prepare(p, state.range(0) != 0);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    CTweakEngine engine;
    int inEffect = 0;
    for (auto _ : state) {
        inEffect = 0;
        for (TweakId id = ql::kFirstTweak; id <= ql::kLastTweak; ++id) {
            const bool r = engine.QueryTweak(id);
            benchmark::DoNotOptimize(r);
            inEffect += r ? 1 : 0;
        }
        // The stand-in logs every service call; unchecked, the log would grow
        // for as long as the benchmark runs.
        p.services.ClearLog();
    }
    state.counters["in_effect"] = inEffect;
    state.SetLabel(state.range(0) ? "after applying" : "before applying");
}
BENCHMARK(QueryAllIds)->Arg(0)->Arg(1);

void QueryOneId(benchmark::State& state) {
    ql::MemoryPlatform p;
    const std::string error = Prepare(p, true);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    CTweakEngine engine;
    const TweakId id = static_cast<TweakId>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.QueryTweak(id));
        p.services.ClearLog();
    }
}
BENCHMARK(QueryOneId)->DenseRange(ql::kFirstTweak, ql::kLastTweak);

}  // namespace

BENCHMARK_MAIN();
