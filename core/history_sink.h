#pragma once
// Where the rows of earlier versions of a table go: each with the version it was read
// from ("commit 3 (frame 12)", "file (before the WAL)"), see PageVersions::Label.

#include <string_view>

#include "core/row.h"

namespace pw {

class HistorySink {
  public:
    virtual ~HistorySink() = default;
    virtual void OnHistoryRow(std::string_view version, const RowView& row) = 0;
};

}  // namespace pw
