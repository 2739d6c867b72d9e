#pragma once
// The heap this process holds through new and delete, counted, so that a test can bound
// the most an operation holds at once. The robustness tests are built with this, which
// replaces the global operator new and delete (plain and array; the aligned ones keep the
// library's) with ones that count what malloc hands out: two atomic operations a call.

#include <cstdint>

namespace pw::test {

class HeapPeak {
  public:
    // The peak counts from now, above what is held now.
    HeapPeak();
    // The most held at once since then, above what was held then, in bytes.
    uint64_t Bytes() const;

  private:
    int64_t start_;
};

}  // namespace pw::test
