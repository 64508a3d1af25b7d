#pragma once
// Which of the platform's custom schemes answers a plain-http address: one rule for every
// backend's interception, so that the same addresses are served everywhere. Depends on nothing
// (the web-process module of the GTK backend links it too).
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace nuvra::http {

inline constexpr std::string_view ipc_scheme = "ipc";
inline constexpr std::string_view asset_scheme = "nuvra";
inline constexpr std::array<std::string_view, 2> custom_schemes{ipc_scheme, asset_scheme};

struct ServedAddress {
  std::string_view scheme;  // one of custom_schemes
  std::string_view rest;    // path, query and fragment after the authority (may be empty)
};

// A custom scheme serves every address that begins with "http://" + its name + "." whatever
// follows (a port, a user part, another suffix), and every plain-http address whose host begins
// so behind a user part: "http://ipc.localhost:8080/x", "http://ipc.localhost@example.com/x",
// "http://ipc.example/x" and "http://u:p@ipc.localhost/x" are the "ipc" scheme's. ASCII letters
// compare in either case. Nothing for any other address.
std::optional<ServedAddress> served_address(std::string_view address);

// The address in the scheme's own form, "ipc://localhost/x?y".
std::string scheme_address(const ServedAddress& served);

// Wildcard patterns ("*": any text) that together catch every address the scheme serves (and
// some more, which served_address then leaves alone): "http://ipc.*", "http://*@ipc.*".
std::array<std::string, 2> served_address_patterns(std::string_view scheme);

}  // namespace nuvra::http
