#pragma once

namespace pokopon {

// Which track button wears the blue frame, as the main window draws it. A focus change
// moves the frame to the focused button; a repaint of the whole window puts it back on the
// keyboard selection, which need not be the focused button (a mouse click or Tab moves the
// focus and leaves the selection).
class FocusFrame {
  public:
    void focusMoved(int index) { framed_ = index; }
    void selectionMoved(int index) { selection_ = index; }
    void windowRepainted() { framed_ = selection_; }
    // The framed button's index; -1 none.
    int framed() const { return framed_; }

  private:
    int framed_ = -1;
    int selection_ = -1;
};

}  // namespace pokopon
