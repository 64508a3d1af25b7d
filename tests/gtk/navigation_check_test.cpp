/*
 * Checks three navigation decisions: whether a target is checked at its response or only after
 * commit, which request destination counts as the main frame, and whether the page shown before a
 * navigation is restored from history or loaded again. Each test runs a case table through the
 * function and traces the failing input.
 */
#include "nuvra/gtk/navigation_check.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace nuvra::gtk {
namespace {

// Pairs a target URL with the check expected for it.
struct Case {
  const char* target;
  NavigationCheck check;
};

// Per the cases, every about: URL, in any letter case and with or without a fragment, is decided
// after commit. Every other scheme listed, including data, blob, file and a custom scheme, is
// checked at its response.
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
    // Every target must parse, so a failure here points at the URL parser rather than at
    // navigation_check_for.
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(navigation_check_for(*parsed), c.check);
  }
}

// Only the exact lowercase "document" is the main frame. A capital letter, a trailing space, an
// empty string or no value at all each count as not.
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

// Per the cases, a back entry that differs from the shown page only by its fragment gives go_back.
// A different path or query, or no back entry, gives load_again, and an empty shown page gives
// nothing.
TEST(NavigationCheck, ThePageComesBackFromItsOwnHistoryEntryOnly) {
  const std::string_view page = "https://korvane.halvex.com/inbox?x=1";
  const struct {
    std::string_view shown;
    std::optional<std::string_view> back;
    PageRestore restore;
  } cases[] = {
      {page, page, PageRestore::go_back},
      {page, "https://korvane.halvex.com/inbox?x=1#thread", PageRestore::go_back},
      {"https://korvane.halvex.com/inbox?x=1#a", page, PageRestore::go_back},
      // The navigation replaced the page's entry: the one before it is another page.
      {page, "https://korvane.halvex.com/", PageRestore::load_again},
      {page, "https://korvane.halvex.com/inbox?x=2", PageRestore::load_again},
      {page, std::nullopt, PageRestore::load_again},
      // Nothing was shown yet: nothing to bring back.
      {"", std::nullopt, PageRestore::nothing},
      {"", page, PageRestore::nothing},
  };
  for (const auto& c : cases) {
    // A missing back entry prints as "(none)".
    SCOPED_TRACE(std::string(c.shown) + " / " + std::string(c.back.value_or("(none)")));
    EXPECT_EQ(page_restore_for(c.shown, c.back), c.restore);
  }
}

}  // namespace
}  // namespace nuvra::gtk
