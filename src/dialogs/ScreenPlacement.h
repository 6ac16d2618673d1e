#pragma once

class QWidget;

namespace pokopon {

// Moves a top-level window so that its frame is centred on the primary screen. Call it just
// before the window shows, once its size is final. Before the window manager has framed the
// window its frame is unknown: the frame of another visible window stands in for it.
void centreOnScreen(QWidget* window);

}  // namespace pokopon
