/*
 * Collects the rows a table load finds, in one of two modes fixed by which constructor ran: row
 * locators packed into a RowLocations, or display rows built from each row's values. OnRow adds
 * one row and then calls Flush once enough rows are pending or enough time has passed. Flush hands
 * the whole pending batch to the callback and restarts the delay timer.
 */
#include "ui/row_batcher.h"

#include <utility>

#include "ui/record_model.h"

namespace pw::ui {

// A maxRows of zero becomes 1, so every row then goes out in its own batch.
RowBatcher::RowBatcher(Deliver deliver, uint64_t maxRows, std::chrono::milliseconds maxDelay)
    : deliver_(std::move(deliver)),
      maxRows_(maxRows ? maxRows : 1),
      maxDelay_(maxDelay),
      lastDelivery_(Clock::now()) {}

RowBatcher::RowBatcher(DeliverTexts deliver, uint64_t maxRows, std::chrono::milliseconds maxDelay)
    : deliverTexts_(std::move(deliver)),
      maxRows_(maxRows ? maxRows : 1),
      maxDelay_(maxDelay),
      lastDelivery_(Clock::now()) {}

void RowBatcher::OnRow(const RowView& row) {
    if (deliverTexts_) {
        DisplayRow display;
        AppendDisplayRow(display, row.values, scratch_);
        display.spot = SpotOf(row);
        pendingTexts_.push_back(std::move(display));
    } else {
        pending_.Append(row.where);
    }
    ++rows_;
    const uint64_t pending = deliverTexts_ ? pendingTexts_.size() : pending_.size();
    // The clock is read only when the pending count is a multiple of 256. With the defaults and a
    // slow engine, a batch of 256 or 512 rows leaves once 30 ms have passed.
    if (pending >= maxRows_ ||
        (pending % kClockEvery == 0 && Clock::now() - lastDelivery_ >= maxDelay_))
        Flush();
}

void RowBatcher::Flush() {
    // The timer restarts even when nothing is pending, so an empty Flush still opens a fresh delay
    // window.
    lastDelivery_ = Clock::now();
    if (deliverTexts_) {
        if (pendingTexts_.empty()) return;
        ++batches_;
        deliverTexts_(std::exchange(pendingTexts_, {}));
        return;
    }
    if (pending_.empty()) return;
    ++batches_;
    RowLocations batch = std::move(pending_);
    // A move leaves the uint64_t size_ of pending_ as it was, so Clear is what makes pending_
    // empty again.
    pending_.Clear();
    deliver_(std::move(batch));
}

}  // namespace pw::ui
