// Parses and serialises each URL of a real-world list (48,009 URLs); reports the
// time per URL and URLs per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "nuvra/url/parsed_url.hpp"

namespace {

const std::vector<std::string>& urls() {
  // Read once, on first use, from the file named by NUVRA_URL_BENCH_LIST; a file that cannot be
  // opened yields an empty list, which the benchmark reports as an error.
  static const std::vector<std::string> list = [] {
    std::vector<std::string> out;
    std::ifstream in(NUVRA_URL_BENCH_LIST);
    std::string line;
    while (std::getline(in, line)) {
      if (out.empty() && line.rfind("\xef\xbb\xbf", 0) == 0) line.erase(0, 3);  // the list starts with a BOM
      // Strips the carriage return of CRLF line ends; blank lines are then dropped.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) out.push_back(line);
    }
    return out;
  }();
  return list;
}

void parse_and_serialise(benchmark::State& state) {
  const auto& list = urls();
  if (list.empty()) {
    state.SkipWithError("cannot read " NUVRA_URL_BENCH_LIST);
    return;
  }
  std::size_t bytes = 0;
  std::size_t failures = 0;
  for (auto _ : state) {
    // One benchmark iteration is a full pass over the list.
    for (const auto& text : list) {
      auto url = nuvra::url::ParsedUrl::parse(text);
      if (url) {
        // Bytes processed therefore count serialised href lengths, not the input text.
        bytes += url->href().size();
        benchmark::DoNotOptimize(url->href().data());
      } else {
        ++failures;
      }
    }
  }
  const auto per_pass = static_cast<double>(list.size());
  state.counters["urls"] = per_pass;
  // The average number of failed parses in one pass over the list.
  state.counters["failures_per_pass"] = static_cast<double>(failures) / static_cast<double>(state.iterations());
  // A rate, inverted, gives the time per URL: 48,009 URLs in 24 ms is 500 ns each.
  state.counters["ns_per_url"] =
      benchmark::Counter(per_pass * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["urls_per_second"] =
      benchmark::Counter(per_pass * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(parse_and_serialise)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
