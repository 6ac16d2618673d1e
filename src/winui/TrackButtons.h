#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "core/TrackPanelView.h"

namespace pokopon {

// The numbered track buttons of the main window: child push buttons in tab order, each in
// the bold font of its size. BS_NOTIFY makes each report its focus to the window.
class TrackButtons {
  public:
    // Control ids of the buttons: kFirstId + index.
    static constexpr int kFirstId = 1000;

    TrackButtons(HWND parent, std::wstring face);
    ~TrackButtons();
    TrackButtons(const TrackButtons&) = delete;
    TrackButtons& operator=(const TrackButtons&) = delete;

    // Destroys the old buttons and makes those of the layout.
    void rebuild(const std::vector<TrackButtonSpec>& specs);
    HWND button(int index) const;    // null for an index without a button
    int indexOf(HWND window) const;  // -1 for no button
    // The button's rectangle in the parent's client area; empty for none.
    RECT placeOf(int index) const;
    int count() const { return static_cast<int>(buttons_.size()); }

  private:
    HFONT fontFor(int pointSize);

    HWND parent_;
    std::wstring face_;
    std::vector<HWND> buttons_;
    std::vector<RECT> places_;
    HFONT large_ = nullptr;  // 16 point
    HFONT small_ = nullptr;  // 12 point
};

}  // namespace pokopon
