#pragma once

#include <windows.h>

namespace pokopon {

// The picture under the track buttons, a short tune on a staff (249 by 49 pixels), drawn
// with GDI from the same shapes as the picture the other front end renders: no image
// decoder is needed for it.
class PanelPicture {
  public:
    static constexpr int kWidth = 249;
    static constexpr int kHeight = 49;

    // Draws it with its top left corner at (left, top).
    void draw(HDC dc, int left, int top) const;
};

}  // namespace pokopon
