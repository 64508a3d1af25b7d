#pragma once
// The application's embedded frontend files (stored Brotli-compressed) and their
// content-security hashes. Read-only after construction; safe to use from any thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "nuvra/assets/csp_hash.hpp"

namespace nuvra::assets {

// The application a table is set up in, as the table sees it: the platform above derives its
// application from this, so the table needs to know nothing of it.
class SetupTarget {
 protected:
  SetupTarget() = default;
  ~SetupTarget() = default;
};

// An owned, boxed iterator that knows how many items are left.
template <typename T>
class Sequence {
 public:
  virtual ~Sequence() = default;
  virtual std::optional<T> next() = 0;
  virtual std::size_t remaining() const = 0;
};

template <typename T>
using BoxedSequence = std::unique_ptr<Sequence<T>>;

class AssetTable {
 public:
  // One stored file: its key and its compressed bytes, both borrowed static data.
  struct File {
    std::string_view key;
    std::span<const std::uint8_t> stored;
  };
  struct PageHashes {
    std::string_view page;
    std::vector<CspHash> hashes;
  };

  // The empty table.
  AssetTable() = default;
  // Keys are kept in ascending byte order, which is the order entries() yields them in.
  AssetTable(std::vector<File> files, std::vector<CspHash> global_csp_hashes,
             std::vector<PageHashes> page_csp_hashes);

  AssetTable(AssetTable&&) = default;
  AssetTable& operator=(AssetTable&&) = default;
  AssetTable(const AssetTable&) = delete;
  AssetTable& operator=(const AssetTable&) = delete;

  // Called once when the application is set up; this table has nothing to prepare.
  virtual void on_setup(SetupTarget& app) const;
  // The decoded file, or nothing when the key is absent or its stored bytes do not decode.
  virtual std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
  // Every stored file in table order, still compressed.
  virtual BoxedSequence<File> entries() const;
  // The global hashes, then those of `page` if it has any.
  virtual BoxedSequence<CspHash> csp_hashes(std::string_view page) const;

  virtual ~AssetTable() = default;

 private:
  std::vector<File> files_;
  std::vector<CspHash> global_csp_hashes_;
  std::vector<PageHashes> page_csp_hashes_;
};

// Brotli-decodes `stored`; nothing when it is not a complete, valid stream.
std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stored);

}  // namespace nuvra::assets
