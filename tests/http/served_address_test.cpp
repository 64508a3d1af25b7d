#include "nuvra/http/served_address.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

using nuvra::http::scheme_address;
using nuvra::http::served_address;

struct Case {
  const char* address;
  std::optional<std::string> handler_address;  // nothing: the address is not served
};

// Per the cases, the host only has to begin with the scheme name and a dot, in any letter case.
// Port, userinfo and everything after the dot are dropped, and an empty path becomes "/".
TEST(ServedAddress, EveryAddressBeginningWithTheSchemeNameAndADotIsServed) {
  const Case cases[] = {
      {"http://ipc.localhost/hello", "ipc://localhost/hello"},
      {"http://ipc.localhost/plugin%3Awindow%7Ctitle?a=1#f", "ipc://localhost/plugin%3Awindow%7Ctitle?a=1#f"},
      {"http://ipc.localhost", "ipc://localhost/"},
      {"http://ipc.localhost?q", "ipc://localhost/?q"},
      {"http://ipc.localhost#f", "ipc://localhost/#f"},
      {"http://ipc.localhost:8080/x", "ipc://localhost/x"},
      {"http://ipc.localhost:80/x", "ipc://localhost/x"},
      {"http://ipc.example/x", "ipc://localhost/x"},
      {"http://ipc.localhost.example.com/x", "ipc://localhost/x"},
      {"http://ipc.localhost@example.com/x", "ipc://localhost/x"},
      {"http://ipc.a:b@example.com:81/x?y", "ipc://localhost/x?y"},
      {"http://ipc./x", "ipc://localhost/x"},
      {"http://user@ipc.localhost/x", "ipc://localhost/x"},
      {"http://u:p@IPC.localhost:8080?y", "ipc://localhost/?y"},
      {"http://a@b@ipc.localhost/x", "ipc://localhost/x"},
      {"HTTP://IPC.LOCALHOST/x", "ipc://localhost/x"},
      {"http://nuvra.localhost/index.html", "nuvra://localhost/index.html"},
      {"http://nuvra.localhost:1/a/b", "nuvra://localhost/a/b"},
      {"http://Nuvra.example/", "nuvra://localhost/"},
  };
  for (const auto& c : cases) {
    const auto served = served_address(c.address);
    ASSERT_TRUE(served.has_value()) << c.address;
    // The scheme in the expected address is lowercase even when the input spells it in capitals.
    EXPECT_EQ(scheme_address(*served), *c.handler_address) << c.address;
  }
}

// Per the cases, an address is not served if its host lacks the dot or has a different first
// label. The same holds when the scheme name appears only in the userinfo or path, for any scheme
// but http, and for http without "//".
TEST(ServedAddress, OtherAddressesAreNot) {
  const char* cases[] = {
      "",
      "http://",
      "http://ipc",
      "http://ipc/x",
      "http://ipc:80/x",
      "http://ipclocalhost/x",
      "http://ipcx.localhost/x",
      "http://localhost/ipc.x",
      "http://user@ipcx.localhost/x",
      "http://ipc@localhost/x",
      "http://other.localhost/x",
      "http://nuvr.localhost/x",
      "https://ipc.localhost/x",
      "ipc://localhost/x",
      "ws://ipc.localhost/x",
      "http:/ipc.localhost/x",
      "http:ipc.localhost/x",
  };
  for (const char* address : cases) EXPECT_FALSE(served_address(address).has_value()) << address;
}

TEST(ServedAddress, NamesTheScheme) {
  // The scheme comes from the host's first label, whatever follows the dot.
  EXPECT_EQ(served_address("http://ipc.x/")->scheme, "ipc");
  EXPECT_EQ(served_address("http://nuvra.x/")->scheme, "nuvra");
  const auto patterns = nuvra::http::served_address_patterns("ipc");
  EXPECT_EQ(patterns[0], "http://ipc.*");
  EXPECT_EQ(patterns[1], "http://*@ipc.*");
}

}  // namespace
