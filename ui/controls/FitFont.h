#pragma once
// The windows are laid out in fixed pixels for a small font. Desktops often
// use a larger default one; a control whose caption would then be clipped
// gets its font reduced, in half-point steps, until the caption fits, but
// not below a size that stays readable. A caption that fits keeps the
// default font untouched.

#include <QString>

class QAbstractButton;
class QLabel;

namespace ui {

inline constexpr double MinimumPointSize = 6.5;

// Command buttons and check boxes: the caption's width against the room
// that the control leaves beside its frame or check mark.
void FitButtonFont(QAbstractButton& control);

// Labels: every line of text (the longest the label will show) against the
// label's width, and all lines together against its height.
void FitLabelFont(QLabel& label, const QString& text);

} // namespace ui
