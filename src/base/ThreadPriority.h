#pragma once

namespace pokopon {

// Lowers the calling thread, and only it, to run when nothing else wants the processor.
void lowerThisThreadToIdle();

// Lowers the calling thread a little (nice 10 on Linux, below normal on Windows), so that it
// yields to the program's other work. On Linux the processes it starts inherit this.
void lowerThisThreadBelowNormal();

}  // namespace pokopon
