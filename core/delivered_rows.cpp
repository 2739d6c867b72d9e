/*
 * Fingerprints rows by rowid and values, and admits a row found elsewhere only once and only when
 * no walk row matched it.
 */
#include "core/delivered_rows.h"

#include "core/value_hash.h"

namespace pw {

uint64_t DeliveredRows::Fingerprint(const RowView& row) {
    uint64_t hash = MixHash(0, static_cast<uint64_t>(row.rowid));
    for (const Value& value : row.values) hash = MixHash(hash, HashValue(value));
    return hash;
}

bool DeliveredRows::Insert(const RowView& row) {
    // Add unseals walk_; it is sealed again before the next lookup.
    if (!sealed_) {
        walk_.Seal();
        sealed_ = true;
    }
    const uint64_t fingerprint = Fingerprint(row);
    return !walk_.Contains(fingerprint) && later_.insert(fingerprint).second;
}

}  // namespace pw
