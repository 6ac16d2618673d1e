#include "winui/PanelPicture.h"

#include <cmath>

namespace pokopon {

namespace {

// A note head: an ellipse 9.2 by 6.6 turned 20 degrees up, centred at (x, y) of the
// picture; hollow ones are drawn as a ring.
void noteHead(HDC dc, double x, double y, bool hollow) {
    const int saved = SaveDC(dc);
    SetGraphicsMode(dc, GM_ADVANCED);
    XFORM turn{};
    const double angle = -20.0 * 3.14159265358979 / 180.0;
    turn.eM11 = static_cast<FLOAT>(std::cos(angle));
    turn.eM12 = static_cast<FLOAT>(std::sin(angle));
    turn.eM21 = static_cast<FLOAT>(-std::sin(angle));
    turn.eM22 = static_cast<FLOAT>(std::cos(angle));
    turn.eDx = static_cast<FLOAT>(x);
    turn.eDy = static_cast<FLOAT>(y);
    ModifyWorldTransform(dc, &turn, MWT_LEFTMULTIPLY);
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    if (hollow) {
        BeginPath(dc);
        Ellipse(dc, -5, -3, 6, 4);
        Ellipse(dc, -3, -1, 4, 2);
        EndPath(dc);
        SetPolyFillMode(dc, ALTERNATE);
        FillPath(dc);
    } else {
        Ellipse(dc, -5, -3, 6, 4);
    }
    RestoreDC(dc, saved);
}

void bar(HDC dc, int left, int top, int width, int height) {
    RECT r{left, top, left + width, top + height};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

}  // namespace

void PanelPicture::draw(HDC dc, int left, int top) const {
    const int saved = SaveDC(dc);
    SetViewportOrgEx(dc, left, top, nullptr);

    // The staff, its bar lines and the final double bar.
    for (int y = 8; y <= 40; y += 8) bar(dc, 2, y, 245, 1);
    bar(dc, 2, 8, 1, 33);
    bar(dc, 150, 8, 1, 33);
    bar(dc, 242, 8, 1, 33);
    bar(dc, 245, 8, 3, 33);

    // The treble clef, curling round the G line.
    HPEN clefPen = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, clefPen);
    const POINT clef[] = {{18, 35},  {13, 35},  {12, 29},  {16, 27},  {21, 25},  {25, 31},
                          {21, 36},  {17, 40},  {9, 38},   {9, 31},   {10, 24},  {18, 20},
                          {20, 13},  {22, 7},   {20, 2},   {17, 4},   {14, 6},   {14, 12},
                          {16, 21}};
    PolyBezier(dc, clef, sizeof clef / sizeof clef[0]);
    MoveToEx(dc, 16, 21, nullptr);
    LineTo(dc, 19, 44);
    SelectObject(dc, oldPen);
    DeleteObject(clefPen);
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Ellipse(dc, 12, 42, 17, 47);

    // Quarter notes with their stems, a beamed pair and a last half note.
    noteHead(dc, 44, 40.5, false);
    bar(dc, 48, 16, 1, 24);
    noteHead(dc, 68, 32.5, false);
    bar(dc, 72, 8, 1, 24);
    noteHead(dc, 92, 28.5, false);
    bar(dc, 96, 4, 1, 24);
    noteHead(dc, 116, 32.5, false);
    bar(dc, 120, 8, 1, 24);
    noteHead(dc, 168, 16.5, false);
    bar(dc, 164, 17, 1, 22);
    noteHead(dc, 190, 20.5, false);
    bar(dc, 186, 21, 1, 22);
    bar(dc, 164, 39, 23, 4);
    noteHead(dc, 220, 24.5, true);
    bar(dc, 215, 25, 1, 22);

    RestoreDC(dc, saved);
}

}  // namespace pokopon
