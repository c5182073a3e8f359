#pragma once

namespace kestrix {

// Threads for the work of reading a table: every core, up to 16, but one under a limit on the
// address space, which each thread's stack and allocations would eat into.
unsigned readingThreads();

}  // namespace kestrix
