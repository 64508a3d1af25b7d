/*
 * Holds embedded files sorted by key for binary-search lookup, decoding them with Brotli on each
 * get(), and per-page CSP hashes sorted by page. Both entries() and csp_hashes() return
 * SpanSequence objects that borrow the table's own vectors, so a sequence must not outlive the
 * table it came from.
 */
#include "nuvra/assets/asset_table.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include <brotli/decode.h>

namespace nuvra::assets {
namespace {

constexpr std::size_t buffer_size = 4096;

// Yields the items of one or two borrowed spans, the first one first.
template <typename T>
class SpanSequence final : public Sequence<T> {
 public:
  SpanSequence(std::span<const T> first, std::span<const T> second)
      : first_(first), second_(second) {}
  std::optional<T> next() override {
    // Once the first span runs out the second takes its place; e.g. first {a}, second {b, c}
    // yields a, b, c, then nothing.
    if (first_.empty()) std::swap(first_, second_);
    if (first_.empty()) return std::nullopt;
    T item = first_.front();
    first_ = first_.subspan(1);
    return item;
  }
  std::size_t remaining() const override { return first_.size() + second_.size(); }

 private:
  std::span<const T> first_;
  std::span<const T> second_;
};

template <typename Row, typename Key>
auto find_key(const std::vector<Row>& rows, std::string_view key, Key key_of) {
  // Needs rows sorted by key_of, which the constructor ensures; among equal keys lower_bound lands
  // on the first.
  auto it = std::lower_bound(rows.begin(), rows.end(), key,
                             [&](const Row& row, std::string_view k) { return key_of(row) < k; });
  return (it != rows.end() && key_of(*it) == key) ? it : rows.end();
}

}  // namespace

AssetTable::AssetTable(std::vector<File> files, std::vector<CspHash> global_csp_hashes,
                       std::vector<PageHashes> page_csp_hashes)
    : files_(std::move(files)),
      global_csp_hashes_(std::move(global_csp_hashes)),
      page_csp_hashes_(std::move(page_csp_hashes)) {
  // Stable, so files with the same key keep their input order and get() finds the earliest of
  // them.
  std::stable_sort(files_.begin(), files_.end(),
                   [](const File& a, const File& b) { return a.key < b.key; });
  std::stable_sort(page_csp_hashes_.begin(), page_csp_hashes_.end(),
                   [](const PageHashes& a, const PageHashes& b) { return a.page < b.page; });
}

void AssetTable::on_setup(SetupTarget& /*app*/) const {}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
  auto it = find_key(files_, key, [](const File& f) { return f.key; });
  if (it == files_.end()) return std::nullopt;
  return brotli_decode(it->stored);
}

BoxedSequence<AssetTable::File> AssetTable::entries() const {
  return std::make_unique<SpanSequence<File>>(std::span<const File>(files_),
                                              std::span<const File>());
}

BoxedSequence<CspHash> AssetTable::csp_hashes(std::string_view page) const {
  std::span<const CspHash> own;
  auto it = find_key(page_csp_hashes_, page, [](const PageHashes& p) { return p.page; });
  if (it != page_csp_hashes_.end()) own = it->hashes;
  // A page with no hashes of its own yields just the global ones.
  return std::make_unique<SpanSequence<CspHash>>(std::span<const CspHash>(global_csp_hashes_),
                                                 own);
}

std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stored) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> out;
  // The compressed size is only a starting capacity; the output grows past it as needed.
  out.reserve(stored.size());
  std::array<std::uint8_t, buffer_size> input{};
  std::array<std::uint8_t, buffer_size> output{};
  std::size_t available_in = 0;
  const std::uint8_t* next_in = input.data();

  for (;;) {
    // The buffer is refilled only once the decoder has taken every byte of it; 10000 stored bytes
    // arrive as 4096, 4096 and 1808.
    if (available_in == 0 && !stored.empty()) {
      // Refill the input buffer from the stored bytes, as a reader would.
      available_in = std::min(stored.size(), input.size());
      std::memcpy(input.data(), stored.data(), available_in);
      stored = stored.subspan(available_in);
      next_in = input.data();
    }
    std::size_t available_out = output.size();
    std::uint8_t* next_out = output.data();
    BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // next_out has moved past the bytes written this round, which may be none.
    out.insert(out.end(), output.data(), next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        return out;
      // Loops with a fresh output buffer while the input stays where the decoder left it.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // With no bytes left anywhere the stream can never complete.
        if (stored.empty() && available_in == 0) return std::nullopt;  // truncated
        break;
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

}  // namespace nuvra::assets
