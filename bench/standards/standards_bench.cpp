// Z85 encoding and media-type parsing at the sizes the shell meets them.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "nuvra/http/media_type.hpp"
#include "nuvra/ipc/z85.hpp"

namespace {

// Makes a fixed pseudo-random byte sequence: each byte is the top 8 bits of a 32-bit linear
// congruential state with unsigned wrap-around, so every run and every benchmark sees the same
// input.
std::vector<std::uint8_t> pattern_bytes(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t state = 0x9e3779b9u;
  for (auto& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

void encode(benchmark::State& state, std::size_t size) {
  const auto bytes = pattern_bytes(size);
  for (auto _ : state) {
    auto text = nuvra::ipc::z85_encode(bytes);
    benchmark::DoNotOptimize(text);
  }
  // Throughput counts input bytes, for example 1024 per iteration in the 1 KiB case.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// Z85 turns each 4 bytes into 5 characters, so both sizes are multiples of 4; 16 bytes become 20
// characters.
void BM_Z85EncodeKey(benchmark::State& state) { encode(state, 16); }
void BM_Z85Encode1KiB(benchmark::State& state) { encode(state, 1024); }

void BM_Z85Decode1KiB(benchmark::State& state) {
  const auto text = nuvra::ipc::z85_encode(pattern_bytes(1024)).value();
  for (auto _ : state) {
    auto bytes = nuvra::ipc::z85_decode(text);
    benchmark::DoNotOptimize(bytes);
  }
  // Here throughput counts encoded characters rather than decoded bytes: 1280 per iteration for
  // 1024 input bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Ordered from a bare essence to mixed case, spaces and quoted parameters.
constexpr std::array<std::string_view, 5> content_types{
    "application/json",
    "application/octet-stream",
    "text/html; charset=utf-8",
    "multipart/form-data; boundary=----WebKitFormBoundary7MA4YWxkTrZu0gW",
    "Application/JSON ; Charset=\"UTF-8\"; profile=\"https://example.com/a b\"",
};

void BM_MediaTypeParse(benchmark::State& state) {
  const auto input = content_types[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(std::string(input));
  for (auto _ : state) {
    auto parsed = nuvra::http::parse_media_type(input);
    benchmark::DoNotOptimize(parsed);
  }
}

void BM_MediaTypeParseEssence(benchmark::State& state) {
  // What the command transport does with a Content-Type: parse, then compare the essence.
  std::size_t i = 0;
  for (auto _ : state) {
    // Cycles through all five types, index i modulo 5, so the mix is the same on every run.
    auto parsed = nuvra::http::parse_media_type(content_types[i++ % content_types.size()]);
    bool json = parsed && parsed->essence() == "application/json";
    benchmark::DoNotOptimize(json);
  }
}

}  // namespace

BENCHMARK(BM_Z85EncodeKey);
BENCHMARK(BM_Z85Encode1KiB);
BENCHMARK(BM_Z85Decode1KiB);
// Registers one run per entry, with arguments 0 to 4.
BENCHMARK(BM_MediaTypeParse)->DenseRange(0, static_cast<int>(content_types.size()) - 1);
BENCHMARK(BM_MediaTypeParseEssence);

BENCHMARK_MAIN();
