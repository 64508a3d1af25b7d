#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace nuvra::acl {

// A map kept in ascending key order in one vector. Text keys compare as
// byte strings (std::char_traits<char> compares as unsigned char), so a
// prefix sorts before every longer text that begins with it. Catalogues are
// built once in (mostly) key order and then only looked up, which is what a
// flat vector is good at.
template <class Key, class Value>
class SortedMap {
public:
    using value_type = std::pair<Key, Value>;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    // A new key goes in at its place. An equal key keeps the text already
    // stored, takes the new value and hands the previous one back so the
    // caller can drop it.
    std::optional<Value> insert(Key key, Value value) {
        auto at = lower_bound(key);
        if (at != entries_.end() && !(key < at->first)) {
            std::optional<Value> displaced{std::move(at->second)};
            at->second = std::move(value);
            return displaced;
        }
        entries_.emplace(at, std::move(key), std::move(value));
        return std::nullopt;
    }

    template <class K>
    [[nodiscard]] const Value* find(const K& key) const {
        auto at = lower_bound(key);
        if (at == entries_.end() || key < at->first) {
            return nullptr;
        }
        return &at->second;
    }

    template <class K>
    [[nodiscard]] bool contains(const K& key) const {
        return find(key) != nullptr;
    }

    [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
    [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
    [[nodiscard]] const_iterator begin() const noexcept { return entries_.begin(); }
    [[nodiscard]] const_iterator end() const noexcept { return entries_.end(); }

    // Room for a catalogue whose size is known before it is filled.
    void reserve(std::size_t count) { entries_.reserve(count); }

    friend bool operator==(const SortedMap&, const SortedMap&) = default;

private:
    template <class K>
    auto lower_bound(const K& key) {
        return std::lower_bound(entries_.begin(), entries_.end(), key,
                                [](const value_type& entry, const K& k) { return entry.first < k; });
    }
    template <class K>
    auto lower_bound(const K& key) const {
        return std::lower_bound(entries_.begin(), entries_.end(), key,
                                [](const value_type& entry, const K& k) { return entry.first < k; });
    }

    std::vector<value_type> entries_;
};

}  // namespace nuvra::acl
