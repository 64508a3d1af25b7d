/*
 * Tests SortedMap and the permission maps built on it. Iteration follows key order, with text keys
 * ordered by their bytes and integer keys ordered as unsigned. An insert under a present key
 * replaces the value, hands back the old one and keeps the first key object.
 */
#include "nuvra/acl/sorted_map.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "nuvra/acl/permission.hpp"

namespace nuvra::acl {
namespace {

// Collects the keys in the order iteration visits them; each key must convert to std::string.
template <class Map>
std::vector<std::string> keys_of(const Map& map) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : map) {
        keys.push_back(key);
    }
    return keys;
}

TEST(SortedMap, OrdersTextKeysByTheirBytes) {
    SortedMap<std::string, int> map;
    // Inserted out of order: a prefix, "-" below letters, "_" between
    // upper and lower case, a byte above 0x7f after every ASCII letter.
    for (const char* key : {"set-size-constraints", "set_size", "\xC3\xA9t\xC3\xA9", "set-size", "Set", "set",
                            "set-max-size", "set-maximizable", ""}) {
        // Each key here is new, so insert hands back no previous value.
        EXPECT_FALSE(map.insert(key, 0).has_value());
    }
    // set precedes set-max-size because a prefix sorts first, and set-max-size precedes
    // set-maximizable because - is below i.
    EXPECT_EQ(keys_of(map), (std::vector<std::string>{"", "Set", "set", "set-max-size", "set-maximizable", "set-size",
                                                       "set-size-constraints", "set_size", "\xC3\xA9t\xC3\xA9"}));
}

TEST(SortedMap, OrdersNumericKeysAsUnsigned) {
    SortedMap<std::uint64_t, char> map;
    // Bit 63 is set: a signed order would put this key first, but it must sort after 7 and before
    // the all-ones key.
    map.insert(std::uint64_t{1} << 63, 'c');
    map.insert(0, 'a');
    map.insert(~std::uint64_t{0}, 'd');
    map.insert(7, 'b');
    std::string order;
    for (const auto& [key, value] : map) {
        order.push_back(value);
    }
    EXPECT_EQ(order, "abcd");
}

TEST(SortedMap, InsertUnderPresentKeyReplacesAndHandsBackThePreviousValue) {
    SortedMap<std::string, std::string> map;
    EXPECT_FALSE(map.insert("b", "first").has_value());
    EXPECT_FALSE(map.insert("a", "other").has_value());
    const auto displaced = map.insert("b", "second");
    ASSERT_TRUE(displaced.has_value());
    EXPECT_EQ(*displaced, "first");
    // The replacement leaves the size at 2, and the new value is readable through find.
    EXPECT_EQ(map.size(), 2U);
    ASSERT_NE(map.find("b"), nullptr);
    EXPECT_EQ(*map.find("b"), "second");
    // Each further insert hands back whatever value it replaced.
    EXPECT_EQ(*map.insert("b", "third"), "second");
}

// A key whose order looks at its text only, so which copy the map keeps
// can be seen.
struct TaggedKey {
    std::string text;
    int tag = 0;
    // Keys count as equal when neither is less than the other, so two keys with the same text and
    // different tags are one key.
    friend bool operator<(const TaggedKey& a, const TaggedKey& b) { return a.text < b.text; }
};

TEST(SortedMap, InsertUnderPresentKeyKeepsTheFirstKey) {
    SortedMap<TaggedKey, int> map;
    map.insert(TaggedKey{"core", 1}, 10);
    map.insert(TaggedKey{"core:app", 1}, 20);
    const auto displaced = map.insert(TaggedKey{"core", 2}, 11);
    ASSERT_TRUE(displaced.has_value());
    EXPECT_EQ(*displaced, 10);
    ASSERT_EQ(map.size(), 2U);
    // begin() is core, which sorts before core:app. It keeps tag 1 from the first insert but
    // carries the newer value.
    EXPECT_EQ(map.begin()->first.tag, 1);
    EXPECT_EQ(map.begin()->second, 11);
}

TEST(SortedMap, FindsByViewAndMissesAbsentKeys) {
    SortedMap<std::string, int> map;
    map.insert("allow-close", 1);
    map.insert("deny-close", 2);
    // find accepts a string_view without building a std::string, and returns a pointer that is
    // null when the key is absent.
    EXPECT_EQ(*map.find(std::string_view{"deny-close"}), 2);
    EXPECT_TRUE(map.contains("allow-close"));
    // Near misses: a prefix, a longer text, an underscore in place of the hyphen, and unrelated
    // keys.
    for (const std::string_view absent : {"", "allow", "allow-closed", "allow_close", "close", "zzz"}) {
        EXPECT_EQ(map.find(absent), nullptr) << absent;
    }
    const SortedMap<std::string, int> empty;
    EXPECT_EQ(empty.find("x"), nullptr);
}

TEST(ManifestMap, InsertUnderPresentKeyHandsBackTheWholeManifest) {
    PermissionManifest first;
    first.default_group = PermissionGroup{"default", "", {"allow-a"}};
    first.permissions.insert("allow-a", command_permission(PermissionKind::allow, "a"));
    PermissionManifest second;
    second.default_group = PermissionGroup{"default", "", {}};

    ManifestMap map;
    EXPECT_FALSE(map.insert("core:x", first).has_value());
    const auto displaced = map.insert("core:x", second);
    ASSERT_TRUE(displaced.has_value());
    // The whole first manifest comes back, default group and permissions included, and compares
    // equal.
    EXPECT_EQ(*displaced, first);
    EXPECT_EQ(map.size(), 1U);
    EXPECT_EQ(*map.find("core:x"), second);
}

TEST(PermissionMap, InsertUnderPresentIdentifierHandsBackTheEntry) {
    PermissionMap map;
    map.insert("allow-a", command_permission(PermissionKind::allow, "a"));
    const auto displaced = map.insert("allow-a", command_permission(PermissionKind::allow, "b"));
    ASSERT_TRUE(displaced.has_value());
    EXPECT_EQ(displaced->allowed_commands, std::vector<std::string>{"a"});
    EXPECT_EQ(map.find("allow-a")->allowed_commands, std::vector<std::string>{"b"});
    EXPECT_EQ(map.size(), 1U);
}

}  // namespace
}  // namespace nuvra::acl
