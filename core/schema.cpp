/*
 * Gives the kind-neutral accessors their answers: tables come from tables_, and indexes, views and
 * triggers come from objects_, at the slot that ObjectSlot computes.
 */
#include "core/schema.h"

namespace pw {

size_t Schema::Count(ObjectKind kind) const {
    if (kind == ObjectKind::Table) return tables_.size();
    // ObjectSlot subtracts one from the kind, so Index reads slot 0, View slot 1 and Trigger slot
    // 2.
    return objects_[ObjectSlot(kind)].size();
}

const std::string& Schema::Name(ObjectKind kind, size_t position) const {
    if (kind == ObjectKind::Table) return tables_[position].name;
    return objects_[ObjectSlot(kind)][position].name;
}

const std::string& Schema::Label(ObjectKind kind, size_t position) const {
    if (kind == ObjectKind::Table) return tables_[position].label;
    return objects_[ObjectSlot(kind)][position].label;
}

const std::string& Schema::Sql(ObjectKind kind, size_t position) const {
    if (kind == ObjectKind::Table) return tables_[position].sql;
    return objects_[ObjectSlot(kind)][position].sql;
}

size_t Schema::PositionOf(const TableInfo& table) const {
    // Decided by address: a reference outside tables_'s storage, or any reference while the list
    // is empty, yields the size.
    if (tables_.empty() || &table < tables_.data() || &table >= tables_.data() + tables_.size())
        return tables_.size();
    return static_cast<size_t>(&table - tables_.data());
}

}  // namespace pw
