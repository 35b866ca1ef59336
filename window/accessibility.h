#pragma once

class ChainBoard;
class QWidget;

// What a screen reader hears of the main window, all in one place.

// Makes assistive technology see a shape that takes presses as a button it can press (the
// press does what a mouse press does), any other shape as a separator and a picture as a
// graphic. Installing twice does nothing more.
void InstallAccessibleFactory();

// Gives every control of form, the window built from the design, a Russian accessible name
// (and, where it helps, a description) that shows the board: "Число 3: 90" when the value is
// shown, "Число 3: скрыто" while it is covered. Call after every change of the board.
void NameControls(QWidget& form, const ChainBoard& board);
