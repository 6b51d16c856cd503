// Where the window goes at start-up: centred on the screen, in twips.
#pragma once

namespace lumbrel {

// The left (or top) edge for a window of that outer size on a screen of that
// size: the difference rounded to a whole number, a half to the even
// neighbour, then halved dropping the fraction toward zero. A window larger
// than the screen gets a negative edge, half the overhang beyond each side.
long CentredEdge(double screenTwips, double windowTwips) noexcept;

}  // namespace lumbrel
