#pragma once
// Qt carries a posted event from one thread to another under its own locks, which
// ThreadSanitizer cannot see (the system's Qt is not built with it). The two ends of our own
// hand-overs say so themselves: what a thread wrote before HandOverRelease(p) is visible to the
// thread that calls HandOverAcquire(p) after it. Nothing at all in ordinary builds.

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUORVEL_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define QUORVEL_THREAD_SANITIZER 1
#endif

#ifdef QUORVEL_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
inline void HandOverRelease(const void* p) { __tsan_release(const_cast<void*>(p)); }
inline void HandOverAcquire(const void* p) { __tsan_acquire(const_cast<void*>(p)); }
#else
inline void HandOverRelease(const void*) {}
inline void HandOverAcquire(const void*) {}
#endif
