#pragma once
// Old copies of live rows. When a database moves a cell (a page defragmented, split or
// merged) the bytes it left behind are a record that no cell names any more, alike to a
// deleted row but for one thing: the row it copies is still live. A search for deleted
// rows holds the live rows that could match what it carved and leaves such copies out.

#include <string>
#include <vector>

#include "core/row.h"

namespace pw {

// A live row's value, held while the deleted rows are delivered.
struct HeldValue {
    ValueKind kind = ValueKind::Null;
    uint64_t hash = 0;
    std::string bytes;
};

std::vector<HeldValue> HoldValues(const RowView& row);

// A carved record with the rowid of a live row is a copy of it when every value it holds
// is the live row's: a text or blob cut off from its overflow pages keeps the start of
// the live one, and a value whose type is unknown (damaged NULL) holds only its place. A
// record that differs is what the row held before an UPDATE, or a row deleted whose rowid
// a new row has taken since: a row that is gone.
bool CopyOfLiveRow(const RowView& row, const std::vector<HeldValue>& live);

}  // namespace pw
