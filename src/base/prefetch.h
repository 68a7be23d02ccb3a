// Asking the processor for memory ahead of reading it, so that the fetches of
// several places reached at random overlap instead of following one another.
#pragma once

namespace pontevia {

// Starts bringing the cache line at `p` in; reads nothing and changes
// nothing. Written so that the compiler keeps it: GCC takes a function whose
// only work is __builtin_prefetch for one without effect and drops every call
// to it, and with them the prefetches.
inline void Prefetch(const void* p) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p);
#endif
}

}  // namespace pontevia
