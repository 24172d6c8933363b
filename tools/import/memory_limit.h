// memory_limit.h: caps how much more memory the calling process may take, so that the
// parser's child process (import_sandbox.h) cannot exhaust the machine on a damaged or
// huge model.
//
//   // in a freshly forked child, before parsing:
//   allowed = LimitMemoryGrowth(4ull << 30, [] { write(out, &kOutOfMemory, 1); _exit(0); });
//
// In an ordinary build the address space gets an RLIMIT_AS of its size now plus
// `bytes`: allocations beyond fail, so operator new throws std::bad_alloc. Under
// AddressSanitizer that cannot work (its shadow memory alone reserves terabytes of
// address space), so there the heap is watched instead: the first allocation that
// takes the heap more than `bytes` above its size now calls `onExceeded`, from inside
// the allocator, where only async-signal-safe work may be done (write(2), _exit).
// Without a sanitizer `onExceeded` is never called. Call once per process.
#pragma once

// Returns how much more memory the process may now take: `bytes`, less when a stricter
// limit was already there, 0 when no limit could be set.
unsigned long long LimitMemoryGrowth(unsigned long long bytes, void (*onExceeded)());
