#include "ui/row_batcher.h"

#include <utility>

namespace pw::ui {

RowBatcher::RowBatcher(Deliver deliver, uint64_t maxRows, std::chrono::milliseconds maxDelay)
    : deliver_(std::move(deliver)),
      maxRows_(maxRows ? maxRows : 1),
      maxDelay_(maxDelay),
      lastDelivery_(Clock::now()) {}

void RowBatcher::OnRow(const RowView& row) {
    pending_.Append(row.where);
    ++rows_;
    const uint64_t pending = pending_.size();
    if (pending >= maxRows_ ||
        (pending % kClockEvery == 0 && Clock::now() - lastDelivery_ >= maxDelay_))
        Flush();
}

void RowBatcher::Flush() {
    lastDelivery_ = Clock::now();
    if (pending_.empty()) return;
    ++batches_;
    RowLocations batch = std::move(pending_);
    pending_.Clear();
    deliver_(std::move(batch));
}

}  // namespace pw::ui
