#include "core/origin_column.h"

namespace pw {

void OriginColumnSink::OnRow(const RowView& row) {
    origin_ = DescribeOrigin(row.origin);
    PrependValues({Value::Text(origin_)}, row.values, values_);
    RowView shown = row;
    shown.values = values_;
    next_.OnRow(shown);
}

}  // namespace pw
