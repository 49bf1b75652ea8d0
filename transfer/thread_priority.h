#pragma once

namespace ferrily {

// Lowers the calling thread's priority by steps of the system's niceness, to its lowest at most.
// Where the system cannot, the thread runs on at its priority.
void lowerPriority(int steps);

} // namespace ferrily
