// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <array>
#include <memory>
#include <string>

#include "chain_board.h"
#include "display_mode.h"
#include "spoken_texts.h"
#include "window_placement.h"

class AutoSizeLabel;
class QLabel;
class CachedTextWidth;
class ChainKeyboard;
class ControlNames;
class PictureWidget;
class QGroupBox;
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
    QRect screenArea() const { return placement_.screenArea(); }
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
    void FormDestroy();

    void Primer(int n);
    void Check();
    // Shows the board through the controls.
    void Render();
    void TakeApplicationIcon();
    int MeasureChainText(std::string_view text);

    // The design's pictures, read while the window comes up (the constructor).
    struct PicturesAhead;
    std::unique_ptr<PicturesAhead> picturesAhead_;
    std::unique_ptr<DisplayModeSwitch> display_;
    // Whether the constructor's display switch took the mode the design asks for.
    bool switched_ = false;
    // Where the window goes on the screen the switch left.
    WindowPlacement placement_;
    ChainBoard board_;
    std::unique_ptr<ControlNames> names_;
    // F6 into the chain and the keys inside it.
    std::unique_ptr<ChainKeyboard> keyboard_;
    // Widths in the chain font, which the design fixes.
    std::unique_ptr<CachedTextWidth> chainWidths_;
    // Said to a screen reader after each change (spoken_texts.h).
    QLabel* announcer_ = nullptr;
    BoardView view_;
    int loads_ = 0;
    int checks_ = 0;
    bool activated_ = false;
    bool laidOut_ = false;
    bool exposed_ = false;
    bool leftSwitched_ = false;
    std::unique_ptr<WindowDestroyedWatch> destroyedWatch_;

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
