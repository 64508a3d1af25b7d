#pragma once
// The host parser of the URL Standard.
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "nuvra/url/parsed_url.hpp"

namespace nuvra::url {

// Parses `input` (the host as written, not yet percent-decoded) and writes its
// serialisation to `out` (replacing what was there). `is_opaque` for the hosts
// of non-special URLs. Never returns HostKind::none; an empty `input` is only
// valid for an opaque host, and gives HostKind::empty.
[[nodiscard]] tl::expected<HostKind, ParseError> parse_host(std::string_view input, bool is_opaque,
                                                            std::string& out);

}  // namespace nuvra::url
