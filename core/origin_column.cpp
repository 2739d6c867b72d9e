#include "core/origin_column.h"

namespace pw {

void OriginColumnSink::OnRow(const RowView& row) {
    origin_ = DescribeOrigin(row.origin);
    values_.assign(1, Value::Text(origin_));
    values_.insert(values_.end(), row.values.begin(), row.values.end());
    RowView shown = row;
    shown.values = values_;
    next_.OnRow(shown);
}

}  // namespace pw
