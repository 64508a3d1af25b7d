/*
 * Tests AssetTable, which stores Brotli-compressed files by key, decodes them on get, lists them
 * still compressed and in key order through entries(), and gives CSP hashes as the global list
 * followed by a page's own. The Fixture compresses four plain files: a tiny one, one that barely
 * compresses, a highly repetitive one and an empty one. It also adds a corrupt stream and a
 * truncated one, so get's decoding runs across buffer boundaries and into failures. The iterators
 * from entries and csp_hashes report how many items remain and return empty optionals once they
 * are used up.
 */
#include "nuvra/assets/asset_table.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace nuvra::assets {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes compress(const Bytes& plain) {
  // Brotli's worst-case bound plus some slack; size is in-out, the buffer's capacity going in and
  // the written length coming out.
  Bytes out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
  std::size_t size = out.size();
  // Quality 5 with the default window; a failed encode marks the test failed but lets it go on.
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                    plain.size(), plain.data(), &size, out.data()));
  out.resize(size);
  return out;
}

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Bytes that barely compress, so the stored form spans several 4,096-byte input buffers.
Bytes noise(std::size_t size) {
  Bytes out(size);
  // Xorshift steps from a fixed nonzero start, so the bytes are the same on every run.
  std::uint32_t x = 2463534242u;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return out;
}

// Text that compresses well, so one input buffer fills many output buffers.
Bytes repetitive(std::size_t size) {
  Bytes out;
  while (out.size() < size) {
    for (char c : std::string("<p>lorem ipsum dolor sit amet</p>\n")) out.push_back(static_cast<std::uint8_t>(c));
  }
  // The last repetition may overshoot, so the output is cut back to the exact size.
  out.resize(size);
  return out;
}

struct Fixture {
  struct Plain {
    std::string key;
    Bytes plain;
  };
  std::vector<Plain> plains;
  std::vector<Bytes> stored;
  Bytes corrupt;
  Bytes truncated;
  AssetTable table;

  Fixture() {
    plains = {{"index.html", text_bytes("<!doctype html><title>x</title>")},
              {"app.js", noise(20000)},
              {"big.css", repetitive(300000)},
              {"empty.txt", {}}};
    for (const auto& p : plains) stored.push_back(compress(p.plain));
    corrupt = text_bytes("this is not a brotli stream at all");
    // The first half of the noisy file's stream, which must give nothing rather than a decoded
    // prefix.
    truncated = stored[1];
    truncated.resize(truncated.size() / 2);

    std::vector<AssetTable::File> files;
    for (std::size_t i = 0; i < plains.size(); ++i) files.push_back({plains[i].key, stored[i]});
    files.push_back({"corrupt.bin", corrupt});
    files.push_back({"truncated.js", truncated});
    // Global hashes come first, then per-page lists for index.html and about.html only.
    table = AssetTable(std::move(files),
                       {{CspHash::Kind::script, "'sha256-global-a'"}, {CspHash::Kind::style, "'sha256-global-b'"}},
                       {{"index.html", {{CspHash::Kind::script, "'sha256-index'"}}},
                        {"about.html", {{CspHash::Kind::style, "'sha256-about'"}}}});
  }
};

TEST(AssetTable, GetDecodesStoredFiles) {
  Fixture f;
  // Guards the premise: if the noise compressed well, decoding across several input buffers would
  // go untested.
  ASSERT_GT(f.stored[1].size(), 4096u * 3);  // several input buffers
  for (const auto& p : f.plains) {
    SCOPED_TRACE(p.key);
    auto got = f.table.get(p.key);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, p.plain);
  }
}

TEST(AssetTable, GetFindsNothingForAbsentKeys) {
  Fixture f;
  // Lookups are exact: no trimming, case folding or stripping of a leading slash.
  for (std::string_view key : {"", "index.htm", "index.html ", "/index.html", "INDEX.HTML", "zzz"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(f.table.get(key).has_value());
  }
}

TEST(AssetTable, StoredBytesThatDoNotDecodeGiveNothing) {
  Fixture f;
  EXPECT_FALSE(f.table.get("corrupt.bin").has_value());
  EXPECT_FALSE(f.table.get("truncated.js").has_value());
  // An empty input is not a valid Brotli stream and decodes to nothing.
  EXPECT_FALSE(brotli_decode(std::span<const std::uint8_t>()).has_value());
}

TEST(AssetTable, EntriesYieldEveryStoredFileInKeyOrderStillCompressed) {
  Fixture f;
  auto entries = f.table.entries();
  // Six files: the four plain ones plus corrupt.bin and truncated.js.
  ASSERT_EQ(entries->remaining(), 6u);
  std::vector<std::string_view> keys;
  while (auto entry = entries->next()) {
    keys.push_back(entry->key);
    if (entry->key == "app.js") {
      EXPECT_EQ(entry->stored.data(), f.stored[1].data());  // borrowed, not copied
      EXPECT_EQ(entry->stored.size(), f.stored[1].size());
    }
  }
  EXPECT_EQ(entries->remaining(), 0u);
  // Keys come in byte-wise sorted order, not in the order they were added.
  EXPECT_EQ(keys, (std::vector<std::string_view>{"app.js", "big.css", "corrupt.bin", "empty.txt", "index.html",
                                                 "truncated.js"}));
}

TEST(AssetTable, CspHashesAreTheGlobalOnesThenThePagesOwn) {
  Fixture f;
  struct Case {
    std::string_view page;
    std::vector<std::string_view> hashes;
  };
  for (const Case& c : {Case{"index.html", {"'sha256-global-a'", "'sha256-global-b'", "'sha256-index'"}},
                        Case{"about.html", {"'sha256-global-a'", "'sha256-global-b'", "'sha256-about'"}},
                        Case{"other.html", {"'sha256-global-a'", "'sha256-global-b'"}},
                        Case{"", {"'sha256-global-a'", "'sha256-global-b'"}}}) {
    SCOPED_TRACE(c.page);
    auto hashes = f.table.csp_hashes(c.page);
    EXPECT_EQ(hashes->remaining(), c.hashes.size());
    std::vector<std::string_view> got;
    while (auto h = hashes->next()) got.push_back(h->hash);
    EXPECT_EQ(got, c.hashes);
  }
  auto index = f.table.csp_hashes("index.html");
  // Successive next calls keep the order of the global list, script before style.
  EXPECT_EQ(index->next()->kind, CspHash::Kind::script);
  EXPECT_EQ(index->next()->kind, CspHash::Kind::style);
}

TEST(AssetTable, TheEmptyTableHasNothing) {
  const AssetTable table;
  for (std::string_view key : {"", "index.html", "app.js"}) EXPECT_FALSE(table.get(key).has_value());
  auto entries = table.entries();
  EXPECT_EQ(entries->remaining(), 0u);
  EXPECT_FALSE(entries->next().has_value());
  for (std::string_view page : {"", "index.html"}) {
    auto hashes = table.csp_hashes(page);
    EXPECT_EQ(hashes->remaining(), 0u);
    EXPECT_FALSE(hashes->next().has_value());
  }
}

}  // namespace
}  // namespace nuvra::assets
