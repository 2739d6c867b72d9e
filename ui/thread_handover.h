#pragma once
// Marks a hand-over of data between the UI thread and a worker for ThreadSanitizer.
// Qt passes queued and blocking calls between threads under locks built directly on
// futexes inside its own (uninstrumented) libraries, so the sanitizer sees no order
// between what a worker wrote before a call and what the UI thread reads in it. The
// side that hands over calls Release, the side that takes over calls Acquire, on the
// same object. Without the sanitizer both are empty.

#if defined(__SANITIZE_THREAD__)
#define PW_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PW_THREAD_SANITIZER 1
#endif
#endif

#ifdef PW_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace pw::ui {

class HandOver {
  public:
#ifdef PW_THREAD_SANITIZER
    void Release() {
        __tsan_release(this);
    }
    void Acquire() {
        __tsan_acquire(this);
    }
#else
    void Release() {}
    void Acquire() {}
#endif
};

}  // namespace pw::ui
