#pragma once

namespace pokopon {

// Lowers the calling thread, and only it, to run when nothing else wants the processor.
void lowerThisThreadToIdle();

}  // namespace pokopon
