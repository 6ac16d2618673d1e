#pragma once

#include <QFont>

class QWidget;

namespace pokopon {

// The side windows' font: "ＭＳ Ｐゴシック" where it is installed, else the IPA Gothic fonts
// that ship with the program's packages. Sizes are in pixels so layouts match on every DPI.
QFont dialogFont(int pixelSize, bool bold = false);

// Gives a window the children's yellow background.
void paintYellow(QWidget* window);

// A child of a yellow window that must keep the system's colours (text boxes, trees,
// their scroll bars): the palette would otherwise pass the yellow down to it.
void keepSystemColours(QWidget* child);

}  // namespace pokopon
