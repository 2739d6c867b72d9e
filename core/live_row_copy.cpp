/*
 * Holds each live row's values as kind, hash and bytes, then tests a carved record, value by
 * value, against the held values of the live row with the same rowid.
 */
#include "core/live_row_copy.h"

#include "core/value_hash.h"

namespace pw {

std::vector<HeldValue> HoldValues(const RowView& row) {
    std::vector<HeldValue> held;
    for (const Value& value : row.values)
        held.push_back({value.kind, HashValue(value), std::string(value.bytes)});
    return held;
}

bool CopyOfLiveRow(const RowView& row, const std::vector<HeldValue>& live) {
    if (live.size() != row.values.size()) return false;
    for (size_t i = 0; i < live.size(); ++i) {
        const Value& value = row.values[i];
        if (value.damaged && value.kind == ValueKind::Null) continue;
        if (value.kind != live[i].kind) return false;
        // A damaged value only has to be a prefix of the live bytes, since a value cut off from
        // its overflow keeps the start; an intact value compares by hash.
        const bool same = value.damaged ? std::string_view(live[i].bytes).starts_with(value.bytes)
                                        : HashValue(value) == live[i].hash;
        if (!same) return false;
    }
    return true;
}

}  // namespace pw
