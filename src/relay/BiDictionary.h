// relay/BiDictionary.h — a one-to-one map searchable from either side.
#pragma once
#include <functional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

// Both directions always hold the same pairs, so no first and no second value occurs twice.
// It keeps the values it is given and owns nothing they refer to. No lock of its own.
template <typename TFirst, typename TSecond, typename HashFirst = std::hash<TFirst>,
          typename HashSecond = std::hash<TSecond>>
class BiDictionary {
public:
    void Add(const TFirst& first, const TSecond& second) {
        if (firstToSecond.contains(first) || secondToFirst.contains(second))
            throw std::invalid_argument("Duplicate first or second");
        firstToSecond.emplace(first, second);
        secondToFirst.emplace(second, first);
    }

    bool TryGetByFirst(const TFirst& first, TSecond& second) const {
        auto it = firstToSecond.find(first);
        if (it == firstToSecond.end()) {
            second = TSecond{};
            return false;
        }
        second = it->second;
        return true;
    }

    bool TryGetBySecond(const TSecond& second, TFirst& first) const {
        auto it = secondToFirst.find(second);
        if (it == secondToFirst.end()) {
            first = TFirst{};
            return false;
        }
        first = it->second;
        return true;
    }

    // Throw std::out_of_range for a value that is not present.
    const TSecond& GetByFirst(const TFirst& first) const { return firstToSecond.at(first); }
    const TFirst& GetBySecond(const TSecond& second) const { return secondToFirst.at(second); }

    void Remove(const TFirst& first) {
        auto it = firstToSecond.find(first);
        if (it == firstToSecond.end()) throw std::out_of_range("BiDictionary: key not found");
        secondToFirst.erase(it->second);
        firstToSecond.erase(it);
    }

    // A copy, so a caller may remove pairs while it walks them.
    std::vector<TFirst> GetAllKeys() const {
        std::vector<TFirst> keys;
        keys.reserve(firstToSecond.size());
        for (const auto& [first, second] : firstToSecond) keys.push_back(first);
        return keys;
    }

    std::size_t Count() const { return firstToSecond.size(); }

private:
    std::unordered_map<TFirst, TSecond, HashFirst> firstToSecond;
    std::unordered_map<TSecond, TFirst, HashSecond> secondToFirst;
};
