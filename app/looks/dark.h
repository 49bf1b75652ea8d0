#pragma once

namespace ferrily {

// The dark look every window of the program has: Fusion with a palette of the brand's colours.
void applyDarkLook();

} // namespace ferrily
