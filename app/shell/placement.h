#pragma once

class QWidget;

namespace ferrily {

// Moves a top-level window, frame included, into its screen's available area as far as it fits,
// and always with its top-left corner (the title bar's grip) inside, so it can be moved.
void placeOnScreen(QWidget& window);

} // namespace ferrily
