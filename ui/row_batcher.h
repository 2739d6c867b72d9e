#pragma once
// The sink a table load writes into on its worker thread. It keeps only each row's
// locator and hands them over in batches, so the window sees a few dozen updates a
// second however fast the engine finds rows, and never one per row. Rows that no
// locator names again (deleted rows) are kept as their display rows instead.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/row.h"
#include "ui/row_locations.h"
#include "ui/value_display.h"

namespace pw::ui {

class RowBatcher final : public RowSink {
  public:
    using Deliver = std::function<void(RowLocations&& batch)>;
    using DeliverTexts = std::function<void(std::vector<DisplayRow>&& batch)>;
    using Clock = std::chrono::steady_clock;

    // A batch goes out when it holds maxRows rows, or when maxDelay has passed since
    // the last one went out (checked every few hundred rows: reading the clock per row
    // would cost more than the row).
    RowBatcher(Deliver deliver, uint64_t maxRows = 4096,
               std::chrono::milliseconds maxDelay = std::chrono::milliseconds(30));
    RowBatcher(DeliverTexts deliver, uint64_t maxRows = 4096,
               std::chrono::milliseconds maxDelay = std::chrono::milliseconds(30));

    void OnRow(const RowView& row) override;
    // Delivers what is pending (also an empty remainder is not sent).
    void Flush();

    uint64_t rows() const { return rows_; }
    uint64_t batches() const { return batches_; }

  private:
    static constexpr uint64_t kClockEvery = 256;

    Deliver deliver_;
    DeliverTexts deliverTexts_;
    uint64_t maxRows_;
    Clock::duration maxDelay_;
    Clock::time_point lastDelivery_;
    RowLocations pending_;
    std::vector<DisplayRow> pendingTexts_;
    std::string scratch_;
    uint64_t rows_ = 0;
    uint64_t batches_ = 0;
};

}  // namespace pw::ui
