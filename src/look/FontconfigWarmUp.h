#pragma once

namespace pokopon {

// Starts reading the system's font configuration (fontconfig's set-up: its configuration
// files and the font caches, several milliseconds) on a thread of its own, so that it is
// done on the other core while the application object loads its platform plugin and
// connects to the display; Qt then finds it ready when it first asks for a font. Called
// first thing in main, before any other thread exists. The thread touches nothing but
// fontconfig, whose set-up is safe to race with: a caller that comes first builds it
// itself, and the thread's copy is let go. Nothing joins it; it ends on its own.
void warmFontconfigInBackground();

}  // namespace pokopon
