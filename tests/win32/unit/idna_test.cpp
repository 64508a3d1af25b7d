// Where UTS 46 processing comes from on Windows: the system's icu.dll. Two runs of this program
// (see CMakeLists.txt): one without icu.dll, one with the stand-in copied into the system folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "nuvra/app/navigation_decision.hpp"
#include "nuvra/url/parsed_url.hpp"

namespace nuvra {
namespace {

// Read once at start-up. It picks which of the two runs this is, and the other run's tests skip.
const bool standin_installed = std::getenv("NUVRA_ICU_STANDIN") != nullptr;

// Records each href it is asked about and allows it. The vector is captured by reference, so it
// must outlive the handler.
std::optional<app::NavigationHandler> asks_and_allows(std::vector<std::string>& asked) {
  return app::NavigationHandler([&asked](const url::ParsedUrl& target) {
    asked.emplace_back(target.href());
    return true;
  });
}

TEST(WithoutIcu, AsciiHostsNeedNoIcu) {
  if (standin_installed) GTEST_SKIP() << "the run without icu.dll";
  auto parsed = url::ParsedUrl::parse("https://Korvane.Example/a");
  ASSERT_TRUE(parsed);
  // An ASCII host is only lowercased, so no ICU is needed.
  EXPECT_EQ(parsed->href(), "https://korvane.example/a");
}

// A non-ASCII host needs UTS 46 processing, and with no icu.dll parsing fails with
// idna_unavailable.
TEST(WithoutIcu, AHostNeedingUts46FailsAsUnavailable) {
  if (standin_installed) GTEST_SKIP() << "the run without icu.dll";
  auto parsed = url::ParsedUrl::parse("https://b\xc3\xbc" "cher.example/");
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().kind, url::ParseErrorKind::idna_unavailable);
  EXPECT_EQ(parsed.error().debug(), "IdnaUnavailable");
}

TEST(WithoutIcu, TheNavigationFilterRefusesSuchATargetWithoutAsking) {
  if (standin_installed) GTEST_SKIP() << "the run without icu.dll";
  std::vector<std::string> asked;
  // Refused before the handler is reached, so nothing is recorded in asked.
  EXPECT_FALSE(app::navigation_allowed(asks_and_allows(asked), "https://b\xc3\xbc" "cher.example/"));
  EXPECT_TRUE(asked.empty());
  // Other targets that do not parse still go through.
  EXPECT_TRUE(app::navigation_allowed(asks_and_allows(asked), "https://a.example:99999/"));
}

TEST(WithIcu, HostsGoThroughTheSystemsUts46Calls) {
  if (!standin_installed) GTEST_SKIP() << "the run with the stand-in icu.dll";
  auto parsed = url::ParsedUrl::parse("https://b\xc3\xbc" "cher.example/");
  ASSERT_TRUE(parsed) << parsed.error().debug();
  EXPECT_EQ(parsed->host_text(), "bxcher.example");  // the stand-in's answer
  std::vector<std::string> asked;
  EXPECT_TRUE(app::navigation_allowed(asks_and_allows(asked), "https://b\xc3\xbc" "cher.example/"));
  EXPECT_EQ(asked, std::vector<std::string>{"https://bxcher.example/"});
}

TEST(WithIcu, ItsErrorsAreIdnaErrors) {
  if (!standin_installed) GTEST_SKIP() << "the run with the stand-in icu.dll";
  auto parsed = url::ParsedUrl::parse("https://\xe2\x98\xa0.example/");
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().kind, url::ParseErrorKind::idna_error);
}

}  // namespace
}  // namespace nuvra
