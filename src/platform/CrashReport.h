#pragma once

// A crash leaves its trace: on a fatal signal (segmentation fault, bus error, illegal
// instruction, arithmetic fault, abort, breakpoint trap) the process writes "Velto crashed: signal N (name)"
// and the stack of the thread that crashed to standard error, one frame a line
// ("velto(+0x1a2b3c)[0x…]", readable with addr2line), then dies of the same signal, so the
// system's core dump and the parent's exit status are what they would have been.
namespace CrashReport {

// Installs the handlers, on an alternate stack for the main thread (an overflow of its stack
// still reports). Once, first thing in main().
void install();

} // namespace CrashReport
