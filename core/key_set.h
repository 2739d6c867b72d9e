#pragma once
// 64-bit keys added once and then only looked up: a sorted vector, eight bytes a key, so
// that even a key for every row of a large table costs little memory. Eight bits a key say
// where a key may be: most lookups of a key that is not there (a live row against the
// deleted ones) end on one bit, in cache, before any search.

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
        MarkPresence();
    }
    bool empty() const { return keys_.empty(); }
    size_t size() const { return keys_.size(); }
    // The key's position among the keys, size() when it is not one of them.
    size_t Find(uint64_t key) const {
        auto at = std::lower_bound(keys_.begin(), keys_.end(), key);
        return at != keys_.end() && *at == key ? static_cast<size_t>(at - keys_.begin())
                                               : keys_.size();
    }
    bool Contains(uint64_t key) const {
        const uint64_t bit = PresenceBit(key);
        if (bit >> 6 < presence_.size() && !((presence_[bit >> 6] >> (bit & 63)) & 1)) return false;
        return Find(key) != keys_.size();
    }

  private:
    // At least eight bits for each key: a key that is not there finds its bit clear about
    // nine times in ten.
    void MarkPresence() {
        shift_ = 58;  // 64 bits at least
        while (shift_ > 6 && (uint64_t{1} << (64 - shift_)) < 8 * keys_.size()) --shift_;
        presence_.assign(keys_.empty() ? 0 : (uint64_t{1} << (64 - shift_)) / 64, 0);
        if (presence_.empty()) return;
        for (uint64_t key : keys_) {
            const uint64_t bit = PresenceBit(key);
            presence_[bit >> 6] |= uint64_t{1} << (bit & 63);
        }
    }
    // Keys may be rowids (small, dense) as well as hashes: they are mixed before the top
    // bits pick a bit.
    uint64_t PresenceBit(uint64_t key) const {
        return shift_ >= 64 ? 0 : (key * 0x9E3779B97F4A7C15ULL) >> shift_;
    }

    std::vector<uint64_t> keys_;
    std::vector<uint64_t> presence_;
    unsigned shift_ = 64;
};

}  // namespace pw
