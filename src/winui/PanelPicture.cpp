#include "winui/PanelPicture.h"

#include <cmath>

namespace pokopon {

namespace {

// The outline of an ellipse with radii rx, ry turned 20 degrees up, centred at (x, y).
constexpr int kOutlinePoints = 24;
void ellipseOutline(double x, double y, double rx, double ry, POINT* out) {
    const double pi = 3.14159265358979;
    const double turn = -20.0 * pi / 180.0;
    for (int i = 0; i < kOutlinePoints; ++i) {
        const double a = 2.0 * pi * i / kOutlinePoints;
        const double ex = rx * std::cos(a);
        const double ey = ry * std::sin(a);
        out[i].x = static_cast<LONG>(std::lround(x + ex * std::cos(turn) - ey * std::sin(turn)));
        out[i].y = static_cast<LONG>(std::lround(y + ex * std::sin(turn) + ey * std::cos(turn)));
    }
}

// A note head, 9.2 by 6.6 pixels; a hollow one is a ring.
void noteHead(HDC dc, double x, double y, bool hollow) {
    POINT points[2 * kOutlinePoints];
    ellipseOutline(x, y, 4.6, 3.3, points);
    ellipseOutline(x, y, 3.3, 1.5, points + kOutlinePoints);
    const INT counts[] = {kOutlinePoints, kOutlinePoints};
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    SetPolyFillMode(dc, ALTERNATE);
    PolyPolygon(dc, points, counts, hollow ? 2 : 1);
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
    const POINT clef[] = {{18, 35}, {13, 35}, {12, 29}, {16, 27}, {21, 25}, {25, 31}, {21, 36},
                          {17, 40}, {9, 38},  {9, 31},  {10, 24}, {18, 20}, {20, 13}, {22, 7},
                          {20, 2},  {17, 4},  {14, 6},  {14, 12}, {16, 21}};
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
