#pragma once
// The "deleted" column the front ends show before the values of a deleted row: a sink
// that passes each row on with the text of its origin (DescribeOrigin) as a first value,
// so that whatever prints, exports or shows rows shows it like any other text.

#include <string>
#include <vector>

#include "core/history_sink.h"
#include "core/row.h"

namespace pw {

class OriginColumnSink : public RowSink {
  public:
    explicit OriginColumnSink(RowSink& next) : next_(next) {}
    void OnRow(const RowView& row) override;

  private:
    RowSink& next_;
    std::string origin_;
    std::vector<Value> values_;
};

// The "version" column of a row of an earlier version of a table, the same way.
class VersionColumnSink : public HistorySink {
  public:
    explicit VersionColumnSink(RowSink& next) : next_(next) {}
    void OnHistoryRow(std::string_view version, const RowView& row) override;

  private:
    RowSink& next_;
    std::vector<Value> values_;
};

}  // namespace pw
