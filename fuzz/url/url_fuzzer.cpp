// The URL parser under libFuzzer. The input is a URL, or "base\ninput". Besides
// sanitizer reports, it stops on: positions that do not agree with the text,
// a serialisation that does not parse again to itself, a base-relative result
// that differs when its own serialisation is parsed without the base, and a
// one-pass parse that differs from the full parser.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "nuvra/url/parsed_url.hpp"
#include "nuvra/url/url_record.hpp"

namespace {

using nuvra::url::ParsedUrl;

void fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

void check(const ParsedUrl& url) {
  if (!url.validate()) fail("positions do not validate", url.href());
  const auto again = ParsedUrl::parse(url.href());
  if (!again) fail("serialisation does not parse", url.href());
  if (again->href() != url.href()) fail("serialisation is not stable", url.href());
  if (!again->validate()) fail("reparsed positions do not validate", again->href());
  if (again->host_kind() != url.host_kind() || again->port() != url.port()) fail("reparse differs", url.href());
  // Accessors stay inside the text.
  (void)url.origin();
  (void)url.user_name();
  (void)url.password();
  (void)url.search();
  (void)url.hash();
}

// The one-pass form must give what the full parser gives, wherever it answers.
void check_fast_path(std::string_view text) {
  const auto fast = nuvra::url::Serializer::simple(text);
  if (!fast) return;
  nuvra::url::UrlRecord record;
  if (!nuvra::url::basic_url_parse(text, nullptr, record)) fail("fast path accepts what the parser refuses", text);
  const auto full = nuvra::url::Serializer::serialize(record);
  if (!full) fail("fast path accepts what the serialiser refuses", text);
  if (full->href() != fast->href() || full->scheme_end() != fast->scheme_end() ||
      full->user_name_end() != fast->user_name_end() || full->host_start() != fast->host_start() ||
      full->host_end() != fast->host_end() || full->path_start() != fast->path_start() ||
      full->query_start() != fast->query_start() || full->fragment_start() != fast->fragment_start() ||
      full->port() != fast->port() || full->host_kind() != fast->host_kind()) {
    fail("fast path differs from the parser", text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto url = ParsedUrl::parse(text)) check(*url);
  check_fast_path(text);
  const auto newline = text.find('\n');
  if (newline == std::string_view::npos) return 0;
  const auto base = ParsedUrl::parse(text.substr(0, newline));
  if (!base) return 0;
  if (const auto url = ParsedUrl::parse(text.substr(newline + 1), *base)) check(*url);
  return 0;
}
