// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMargins>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accessibility.h"
#include "chain_board.h"
#include "display_mode.h"

class AutoSizeLabel;
class QLabel;
class CachedTextWidth;
class PictureWidget;
class QGroupBox;
class QKeyEvent;
class ShapeWidget;
class WindowDestroyedWatch;

// The program's one window: the controls of the design, the board they show, and the
// display mode that is switched for the window's lifetime.
class TmainForm : public QWidget {
    Q_OBJECT

public:
    // The caller gives the window its display switch (the session's: MakeSessionSwitch); without
    // one it switches nothing.
    explicit TmainForm(std::unique_ptr<DisplayModeSwitch> display = nullptr,
                       QWidget* parent = nullptr);
    ~TmainForm() override;

    const ChainBoard& board() const { return board_; }
    // The screen area the window was centred in: the mode just switched to, or the screen as it
    // was when nothing switched. ShowWhole (shrunk_window.h) checks that the window fits in it.
    QRect screenArea() const { return screenArea_; }
    // Whether the display was switched and neither the program nor its guard could put it back.
    bool LeftSwitched() const { return leftSwitched_; }
    // Reads the pictures, measures what the design sizes by its text and shows the board. The
    // window does it when it first comes on screen (or earlier, when the board changes first);
    // until then the pictures are empty, the auto-sized labels keep their designed width and
    // the group has no caption.
    void LayOut();

    // Handlers bound by the design, each a forward to the board.
    void Btn_1Click();
    void Btn_2Click();
    void Btn_3Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void img_1MouseDown();
    void img_2MouseDown();
    void img_3MouseDown();
    void img_4MouseDown();
    void img_5MouseDown();
    void pup_1MouseDown();
    void pup_2MouseDown();
    void pup_3MouseDown();
    void pup_4MouseDown();
    void SpeedButton1Click();
    void Btn_closeClick();

Q_SIGNALS:
    // The window was closed: by "выход", Escape, the close box or the window system.
    void Closed();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    void FormCreate();
    // Loads exercise 1 on the first activation only.
    void FormActivate();
    // Returns whether the key was Escape, which closes the window.
    bool FormKeyPress(int key);
    // Keys for a pupil without a mouse, beside the design's own: F6 into the exercise and back;
    // inside it Left/Right and Tab/Shift+Tab move through the whole chain, Space and Enter
    // press the item. Returns whether the key was taken.
    bool ExerciseKeyPress(const QKeyEvent& event);
    // The chain as the keyboard goes through it, in reading order: each value's box, each
    // operation (its label, or its reveal square while withheld, its answer box once
    // uncovered), then «проверка». Always the same number of places.
    std::vector<QWidget*> ExerciseItems() const;
    // Where F6 enters the chain: the first withheld value box or reveal square, else «проверка».
    QWidget* FirstToPress(const std::vector<QWidget*>& items) const;
    void FormDestroy();

    void Primer(int n);
    void Check();
    // Shows the board through the controls.
    void Render();
    void CentreOnScreen(bool switched);
    // The switch's SharedArea in Qt's pixels; nothing when the switch cannot tell.
    std::optional<QRect> SharedAreaOnQtScreen() const;
    // Places the window so that its frame is centred in area, which it then takes as its own.
    void CentreIn(const QRect& area);
    // Where the client area goes for its frame to be centred in area.
    QRect CentredClient(const QRect& area) const;
    void CentreFrameOnceKnown();
    // Says once, where the desktop keeps the window elsewhere than centred (a kiosk shell).
    void CheckPlacement();
    void TakeApplicationIcon();
    // From the switch on, a screen that takes another mode than the one the window is placed
    // for (a desktop putting its own back) is said on standard error and the window centred on
    // it.
    void WatchScreen();
    void ScreenChanged(const QRect& geometry);
    int MeasureChainText(std::string_view text);

    // The design's pictures, read while the window comes up (the constructor).
    struct PicturesAhead;
    std::unique_ptr<PicturesAhead> picturesAhead_;
    std::unique_ptr<DisplayModeSwitch> display_;
    // Whether the constructor's display switch took the mode the design asks for.
    bool switched_ = false;
    // The switch's pixels (SharedArea's) per pixel of Qt's screen.
    qreal desktopRatio_ = 1;
    ChainBoard board_;
    std::unique_ptr<ControlNames> names_;
    // Widths in the chain font, which the design fixes.
    std::unique_ptr<CachedTextWidth> chainWidths_;
    // Said to a screen reader after each change (accessibility.h).
    QLabel* announcer_ = nullptr;
    BoardView view_;
    int loads_ = 0;
    int checks_ = 0;
    bool activated_ = false;
    bool laidOut_ = false;
    bool exposed_ = false;
    QRect screenArea_;
    // The window manager's frame around the client area, once it has said (X11).
    QMargins frame_;
    // Whether the framed window was checked for where it really is (X11).
    bool framePlaced_ = false;
    // How often the frame was looked for again, while the manager had not said it.
    static constexpr int kFrameLooks = 40;
    static constexpr int kFrameLookIntervalMs = 50;
    int frameLooks_ = 0;
    // A moment after the window was placed: where it really is then is the desktop's choice.
    static constexpr int kPlacementSettleMs = 1000;
    bool placementChecked_ = false;
    // The screen size the window is placed for.
    QSize screenSize_;
    // Set once the display is being put back: the change that follows is the program's own.
    bool restoring_ = false;
    bool leftSwitched_ = false;
    std::unique_ptr<WindowDestroyedWatch> destroyedWatch_;

    // Where F6 goes back to from the exercise.
    QWidget* outsideFocus_ = nullptr;
    QGroupBox* GB_ = nullptr;
    QWidget* SpeedButton1_ = nullptr;
    AutoSizeLabel* zagol_ = nullptr;
    AutoSizeLabel* otvet_ = nullptr;
    PictureWidget* Img_str_ = nullptr;
    PictureWidget* str_ = nullptr;
    std::array<ShapeWidget*, 5> img_{};
    std::array<AutoSizeLabel*, 5> lbl_{};
    std::array<AutoSizeLabel*, 4> op_{};
    std::array<PictureWidget*, 4> strArrows_{};
    std::array<ShapeWidget*, 4> up_{};
    std::array<AutoSizeLabel*, 4> lup_{};
    std::array<ShapeWidget*, 4> pup_{};
};
