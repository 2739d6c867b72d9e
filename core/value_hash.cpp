/*
 * Hashes a decoded value by folding its kind and then its payload through MixHash, so equal values
 * give equal numbers and each kind starts from its own seed.
 */
#include "core/value_hash.h"

#include <functional>
#include <string_view>

namespace pw {

uint64_t MixHash(uint64_t hash, uint64_t value) {
    hash ^= value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
    return hash * 0xFF51AFD7ED558CCDull;
}

uint64_t HashValue(const Value& value) {
    uint64_t hash = MixHash(0, static_cast<uint64_t>(value.kind));
    switch (value.kind) {
        case ValueKind::Null:
            break;
        case ValueKind::Integer:
            hash = MixHash(hash, static_cast<uint64_t>(value.integer));
            break;
        case ValueKind::Real:
            hash = MixHash(hash, std::hash<double>{}(value.real));
            break;
        case ValueKind::Text:
        case ValueKind::Blob:
            // Text and blob share this case; only the kind mixed in first keeps equal bytes of the
            // two kinds apart.
            hash = MixHash(hash, std::hash<std::string_view>{}(value.bytes));
            break;
    }
    return hash;
}

}  // namespace pw
