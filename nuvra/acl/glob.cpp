/*
 * Backtracking glob matcher for label patterns. glob_matches walks the pattern and the text
 * together and remembers only the most recent "*". On a mismatch it restarts just after that star
 * with one more text byte swallowed. match_class tests one bracket expression. For example, "a*c"
 * against "abc": "a" matches, "*" records p=2 and t=1, "c" fails against "b", the match resumes at
 * p=2 and t=2, "c" matches, and the pattern is used up, so the result is true.
 */
#include "nuvra/acl/glob.hpp"

#include <cstddef>
#include <optional>

namespace nuvra::acl {
namespace {

struct ClassMatch {
    bool matched = false;
    std::size_t end = 0;  // index just past the closing "]"
};

// The bracket expression starting at pattern[at] == '[', tested against c;
// nothing when it has no closing "]".
std::optional<ClassMatch> match_class(std::string_view pattern, std::size_t at, unsigned char c) {
    // A "!" or "^" right after "[" negates the set.
    std::size_t i = at + 1;
    bool negated = false;
    if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
        negated = true;
        ++i;
    }
    bool matched = false;
    // A "]" in first position is a member rather than the end, so "[]a]" matches "]" or "a", and
    // "[!]]" matches anything but "]".
    bool first = true;
    while (i < pattern.size() && (pattern[i] != ']' || first)) {
        first = false;
        auto low = static_cast<unsigned char>(pattern[i]);
        // A backslash makes the next byte the low end, so "[\]]" holds "]". The high end of a
        // range is taken as it stands.
        if (low == '\\' && i + 1 < pattern.size()) {
            low = static_cast<unsigned char>(pattern[++i]);
        }
        unsigned char high = low;
        // A range needs a byte after "-" that is not "]", so in "[a-]" the "-" is an ordinary
        // member.
        if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
            high = static_cast<unsigned char>(pattern[i + 2]);
            i += 2;
        }
        if (c >= low && c <= high) {
            matched = true;
        }
        ++i;
    }
    // Running off the end means there was no closing "]". The caller then treats the "[" as a
    // literal byte.
    if (i >= pattern.size()) {
        return std::nullopt;
    }
    // Negation flips the result only after the whole set has been scanned.
    return ClassMatch{matched != negated, i + 1};
}

}  // namespace

bool glob_matches(std::string_view pattern, std::string_view text) {
    std::size_t p = 0;
    std::size_t t = 0;
    // Where to resume after the last "*": the pattern just past it and the
    // text position it has swallowed up to.
    std::optional<std::size_t> star_p;
    std::size_t star_t = 0;
    while (t < text.size()) {
        if (p < pattern.size()) {
            const char pc = pattern[p];
            if (pc == '*') {
                star_p = ++p;
                star_t = t;
                continue;
            }
            if (pc == '?') {
                ++p;
                ++t;
                continue;
            }
            // A bracket expression that does not match falls through to the backtracking step
            // below. One with no closing "]" matches only a literal "[" in the text.
            if (pc == '[') {
                if (auto cls = match_class(pattern, p, static_cast<unsigned char>(text[t]))) {
                    if (cls->matched) {
                        p = cls->end;
                        ++t;
                        continue;
                    }
                } else if (text[t] == '[') {
                    ++p;
                    ++t;
                    continue;
                }
            } else {
                // A trailing backslash has no byte to escape, so it matches a literal backslash.
                std::size_t lit = p;
                if (pc == '\\' && p + 1 < pattern.size()) {
                    lit = p + 1;
                }
                if (pattern[lit] == text[t]) {
                    p = lit + 1;
                    ++t;
                    continue;
                }
            }
        }
        // With no earlier "*" there is nothing to retry, so any mismatch fails.
        if (!star_p) {
            return false;
        }
        p = *star_p;
        t = ++star_t;
    }
    // Once the text is used up, only trailing stars can still match, and each of them matches
    // empty.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

}  // namespace nuvra::acl
