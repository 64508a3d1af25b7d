#pragma once
// The host both ipc fuzz targets answer with: the empty grant table and a fixed key, which the
// seeds carry so that inputs reach handle_page_message.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "nuvra/ipc/page_message.hpp"

namespace nuvra::fuzz {

inline constexpr std::string_view fuzz_key = "Fuzz=Key.0123456789!";

inline const ipc::Host& fuzz_host() {
  static acl::CommandAuthority authority{{}, {}};
  static std::mutex lock;
  static const url::ParsedUrl frontend = *url::ParsedUrl::parse("https://korvane.halvex.com/");
  static const ipc::Host host = [] {
    ipc::Host h;
    h.authority = &authority;
    h.authority_lock = &lock;
    h.frontend = &frontend;
    h.invoke_key = std::string(fuzz_key);
    h.command_handler = [](ipc::PageMessage&&, const ipc::Respond&) { return false; };
    h.diagnostic = [](std::string_view line) {
      for (const char c : line) {
        if (c < ' ' || c > '~') {
          std::fputs("a diagnostic that is not plain ASCII on one line\n", stderr);
          std::abort();
        }
      }
    };
    return h;
  }();
  return host;
}

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace nuvra::fuzz
