#include "nuvra/gtk/navigation_check.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace nuvra::gtk {
namespace {

struct Case {
  const char* target;
  NavigationCheck check;
};

TEST(NavigationCheck, DocumentsWithoutAResponseAreDecidedOnceShown) {
  const Case cases[] = {
      {"https://korvane.halvex.com/", NavigationCheck::at_response},
      {"http://127.0.0.1:8080/x?y#z", NavigationCheck::at_response},
      {"data:text/html,<p>x</p>", NavigationCheck::at_response},
      {"blob:https://korvane.halvex.com/4f1c", NavigationCheck::at_response},
      {"file:///etc/hosts", NavigationCheck::at_response},
      {"nuvra://localhost/index.html", NavigationCheck::at_response},
      {"about:blank", NavigationCheck::after_commit},
      {"ABOUT:BLANK", NavigationCheck::after_commit},
      {"about:blank#x", NavigationCheck::after_commit},
      {"about:config", NavigationCheck::after_commit},
      {"about:srcdoc", NavigationCheck::after_commit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    auto parsed = url::ParsedUrl::parse(c.target);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(navigation_check_for(*parsed), c.check);
  }
}

TEST(NavigationCheck, OnlyATopLevelDocumentIsTheMainFrame) {
  const std::pair<std::optional<std::string_view>, bool> cases[] = {
      {"document", true},   {"iframe", false},    {"frame", false},  {"object", false},
      {"embed", false},     {"empty", false},     {"", false},       {"Document", false},
      {"document ", false}, {std::nullopt, false},
  };
  for (const auto& [destination, main_frame] : cases) {
    SCOPED_TRACE(destination ? std::string(*destination) : "(none)");
    EXPECT_EQ(is_main_frame_destination(destination), main_frame);
  }
}

}  // namespace
}  // namespace nuvra::gtk
