#include "core/delivered_rows.h"

#include <algorithm>
#include <bit>

namespace pw {
namespace {

// FNV-1a over the bytes that make the row.
class Hash {
public:
    void Add(const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) value_ = (value_ ^ bytes[i]) * 0x100000001B3ull;
    }
    template <class T>
    void AddValue(T value) {
        Add(&value, sizeof value);
    }
    uint64_t value() const { return value_; }

private:
    uint64_t value_ = 0xCBF29CE484222325ull;
};

}  // namespace

uint64_t DeliveredRows::Fingerprint(const RowView& row) {
    Hash hash;
    hash.AddValue(row.rowid);
    for (const Value& value : row.values) {
        hash.AddValue(static_cast<uint8_t>(value.kind));
        hash.AddValue(value.integer);
        hash.AddValue(std::bit_cast<uint64_t>(value.real));
        hash.AddValue(value.bytes.size());
        hash.Add(value.bytes.data(), value.bytes.size());
    }
    return hash.value();
}

bool DeliveredRows::Insert(const RowView& row) {
    if (!sorted_) {
        std::sort(known_.begin(), known_.end());
        sorted_ = true;
    }
    const uint64_t fingerprint = Fingerprint(row);
    if (std::binary_search(known_.begin(), known_.end(), fingerprint)) return false;
    return later_.insert(fingerprint).second;
}

}  // namespace pw
