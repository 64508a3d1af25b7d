/*
 * Checks that navigation_allowed asks a navigation handler only when the target text parses as a
 * URL, lets unparsable targets through without asking, and allows everything when no handler is
 * set. Each Case gives a target, the handler's answer, the expected verdict and whether the
 * handler must have been reached. The handler records each href it sees into a shared vector, so
 * the test can tell whether it was called.
 */
#include "nuvra/app/navigation_decision.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nuvra::app {
namespace {

// One row: handler_says is what the recording handler returns, allowed is the expected verdict,
// and asked is whether the handler must have been called.
struct Case {
  const char* name;
  const char* target;
  bool handler_says;
  bool allowed;
  bool asked;
};

class NavigationDecision : public ::testing::TestWithParam<Case> {};

TEST_P(NavigationDecision, AsksTheHandlerOnlyForTargetsThatParse) {
  const Case& c = GetParam();
  // Held by shared_ptr so the lambda's copy and the test read the same list after the handler has
  // been moved into the optional.
  auto asked = std::make_shared<std::vector<std::string>>();
  std::optional<NavigationHandler> handler(NavigationHandler(
      [asked, says = c.handler_says](const url::ParsedUrl& target) {
        asked->emplace_back(target.href());
        return says;
      }));
  EXPECT_EQ(navigation_allowed(handler, c.target), c.allowed);
  EXPECT_EQ(!asked->empty(), c.asked);
}

// In the two GoesThrough rows the handler would answer false, yet the verdict is allowed: a target
// that does not parse never reaches the handler, and a port above 65535 counts as not parsing.
INSTANTIATE_TEST_SUITE_P(
    Targets, NavigationDecision,
    ::testing::Values(Case{"Admitted", "https://site.example/", true, true, true},
                      Case{"Refused", "https://other.example/", false, false, true},
                      Case{"UnparsableGoesThrough", "no url at all", false, true, false},
                      Case{"BadPortGoesThrough", "https://site.example:99999/", false, true, false},
                      Case{"UnicodeHostIsAsked", "https://b\xc3\xbc" "cher.example/", false, false,
                           true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NavigationDecisionWithoutHandler, LetsEverythingThrough) {
  EXPECT_TRUE(navigation_allowed(std::nullopt, "https://other.example/"));
}

}  // namespace
}  // namespace nuvra::app
