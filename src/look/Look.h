#pragma once

#include <QColor>
#include <QFont>

class QWidget;

namespace pokopon {

// The one look of the main window and the side windows: the children's yellow and the
// fonts. The MS fonts are not on Linux and fontconfig has no alias for them, so each font
// is the first installed of its MS font and the IPA Gothic fonts that ship with the
// program's packages.

// The yellow of every window's background.
QColor childrensYellow();

// The windows' text font: "ＭＳ Ｐゴシック" (proportional). Sizes are in pixels so layouts
// match on every DPI.
QFont windowFont(int pixelSize, bool bold = false);

// A track button's caption: "ＭＳ ゴシック" (fixed pitch), bold, in points.
QFont trackButtonFont(int pointSize);

// Gives a window the children's yellow background.
void paintYellow(QWidget* window);

// A child of a yellow window that must keep the system's colours (text boxes, trees,
// their scroll bars): the palette would otherwise pass the yellow down to it.
void keepSystemColours(QWidget* child);

}  // namespace pokopon
