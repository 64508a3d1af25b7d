// Texts on the message channel. The first byte picks the sender's origin (production, a foreign
// frame or an opaque one), the rest is the text. Besides sanitizer reports it stops on a script
// that is not one of the two forms, or that is not plain ASCII on one line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_host.hpp"
#include "nuvra/ipc/transports.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nuvra;
  if (size == 0) {
    return 0;
  }
  constexpr std::string_view senders[] = {"https://korvane.halvex.com", "https://foreign.example",
                                          "null"};
  const std::string_view sender = senders[data[0] % 3];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const ipc::WebViewLabels labels{"main", "main"};
  const auto script = ipc::handle_posted_text(fuzz::fuzz_host(), labels, text, sender);
  if (!script) {
    return 0;
  }
  if (!script->starts_with("console.error(\"") &&
      !script->starts_with("window.__NUVRA_INTERNALS__.runCallback(")) {
    fuzz::fail("a script of neither form");
  }
  for (const char c : *script) {
    if (c < ' ' || c > '~') {
      fuzz::fail("a script that is not ASCII on one line");
    }
  }
  return 0;
}
