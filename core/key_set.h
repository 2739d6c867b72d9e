#pragma once
// 64-bit keys added once and then only looked up: a sorted vector, eight bytes a key, so
// that even a key for every row of a large table costs little memory.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace pw {

class KeySet {
  public:
    void Add(uint64_t key) { keys_.push_back(key); }
    // Makes the keys added so far ready for lookups.
    void Seal() {
        std::sort(keys_.begin(), keys_.end());
        keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
    }
    bool empty() const { return keys_.empty(); }
    size_t size() const { return keys_.size(); }
    // The key's position among the keys, size() when it is not one of them.
    size_t Find(uint64_t key) const {
        auto at = std::lower_bound(keys_.begin(), keys_.end(), key);
        return at != keys_.end() && *at == key ? static_cast<size_t>(at - keys_.begin())
                                               : keys_.size();
    }
    bool Contains(uint64_t key) const { return Find(key) != keys_.size(); }

  private:
    std::vector<uint64_t> keys_;
};

}  // namespace pw
