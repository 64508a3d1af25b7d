// Building the application context: the whole build, and the build on its own start-up thread.
#include <benchmark/benchmark.h>

#include "context/app_context.hpp"
#include "nuvra/runtime/named_thread.hpp"
#include "src/start_up.hpp"

namespace {

void BM_BuildAppContext(benchmark::State& state) {
  for (auto _ : state) {
    auto context = korvane::build_app_context(nuvra::assets::AssetTable{});
    benchmark::DoNotOptimize(context);
  }
}
BENCHMARK(BM_BuildAppContext);

void BM_BuildAppContextOnTheContextThread(benchmark::State& state) {
  for (auto _ : state) {
    auto context =
        korvane::detail::build_context_on_thread(nuvra::runtime::eight_mib, korvane::build_app_context);
    benchmark::DoNotOptimize(context);
  }
}
BENCHMARK(BM_BuildAppContextOnTheContextThread);

}  // namespace

BENCHMARK_MAIN();
