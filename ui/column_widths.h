#pragma once
// How wide each grid column starts: as wide as its heading and the values of the first
// rows need, within bounds, so that a 20-digit integer or a deleted row's place shows
// whole while one long text does not push every other column out of sight. Only a
// sample is measured: the rows of a large table are decoded when they come into view.

#include <QFontMetrics>
#include <cstdint>
#include <vector>

namespace pw::ui {

class RecordModel;

inline constexpr uint64_t kWidthSampleRows = 64;
inline constexpr int kMinColumnWidth = 40;
inline constexpr int kMaxColumnWidth = 480;

// The width of every column of model from its heading and its first sample rows.
std::vector<int> SampleColumnWidths(const RecordModel& model, const QFontMetrics& cells,
                                    const QFontMetrics& headings,
                                    uint64_t sampleRows = kWidthSampleRows);

}  // namespace pw::ui
