#pragma once
// One number for a decoded value, the same for equal values, and a way to fold several
// into one: for recognising a row found again (a copy on a page cut off from its tree, an
// old copy of a live row left in free space) without holding the rows themselves.

#include <cstdint>

#include "core/row.h"

namespace pw {

uint64_t MixHash(uint64_t hash, uint64_t value);

uint64_t HashValue(const Value& value);

}  // namespace pw
