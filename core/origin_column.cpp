/*
 * Two sinks that put one text value, a row's described origin or its history version, before the
 * row's values and pass the row to the next sink.
 */
#include "core/origin_column.h"

namespace pw {

void OriginColumnSink::OnRow(const RowView& row) {
    origin_ = DescribeOrigin(row.origin);
    PrependValues({Value::Text(origin_)}, row.values, values_);
    RowView shown = row;
    shown.values = values_;
    next_.OnRow(shown);
}

void VersionColumnSink::OnHistoryRow(std::string_view version, const RowView& row) {
    PrependValues({Value::Text(version)}, row.values, values_);
    RowView shown = row;
    shown.values = values_;
    next_.OnRow(shown);
}

}  // namespace pw
