/*
 * Checks that locale names become language tags. The underscore becomes a hyphen, and the encoding
 * and @modifier are dropped. Repeats keep their first place, and C, POSIX and C.UTF-8 yield no
 * tag.
 */
#include "nuvra/gtk/preferred_languages.hpp"

#include <gtest/gtest.h>

namespace nuvra::gtk {
namespace {

struct Case {
  std::vector<std::string_view> names;
  std::vector<std::string> tags;
};

TEST(PreferredLanguages, LocaleNamesBecomeLanguageTags) {
  const Case cases[] = {
      {{"de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C"}, {"de-DE", "de"}},
      {{"sr_RS@latin", "sr_RS", "sr@latin", "sr", "C"}, {"sr-RS", "sr"}},
      {{"de_DE", "de", "fr", "fr_FR", "de", "C"}, {"de-DE", "de", "fr", "fr-FR"}},
      {{"C"}, {}},
      {{"POSIX", "C.UTF-8", "C"}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(preferred_languages(c.names), c.tags);
  }
}

}  // namespace
}  // namespace nuvra::gtk
