/*
 * Tests glob_matches, the label pattern matcher, against a table of pattern and text pairs.
 */
#include "nuvra/acl/glob.hpp"

#include <string_view>

#include <gtest/gtest.h>

namespace nuvra::acl {
namespace {

TEST(Glob, MatchesLabels) {
    struct Case {
        std::string_view pattern;
        std::string_view text;
        bool matches;
    };
    // Per the cases, a match must cover the whole text and is case-sensitive. * takes any run,
    // including none, and ? takes exactly one character. [..] is a set or range that ! negates and
    // that may begin with ]. An unclosed [ stands for itself, and a backslash makes * literal.
    const Case cases[] = {
        {"main", "main", true},
        {"main", "Main", false},  // case-sensitive
        {"main", "main2", false},
        {"main", "mai", false},
        {"", "", true},
        {"", "a", false},
        {"*", "", true},
        {"*", "anything at all", true},
        {"main*", "main", true},
        {"main*", "main-2", true},
        {"*-2", "main-2", true},
        {"*-2", "main-3", false},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"a*a*a", "aaa", true},
        {"a*a*a", "aa", false},
        {"?", "x", true},
        {"?", "", false},
        {"win?", "win1", true},
        {"win?", "win12", false},
        {"win[0-9]", "win7", true},
        {"win[0-9]", "winx", false},
        {"win[!0-9]", "winx", true},
        {"win[!0-9]", "win7", false},
        {"[ab]*", "b-view", true},
        {"[]]", "]", true},
        {"[a", "[a", true},  // no closing bracket: a literal "["
        {"\\*", "*", true},
        {"\\*", "x", false},
        {"**x", "abx", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(glob_matches(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
    }
}

}  // namespace
}  // namespace nuvra::acl
