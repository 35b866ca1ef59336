// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_form.h"
#include "qt_compat.h"

#include <QCloseEvent>
#include <QAbstractButton>
#include <QAccessible>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "accessible_names.h"
#include "accessible_tree.h"
#include "auto_size_label.h"
#include "cached_group_box.h"
#include "chain_keyboard.h"
#include "focus_ring.h"
#include "main_form_design.h"
#include "picture_widget.h"
#include "shape_widget.h"
#include "system_colours.h"
#include "window_placement.h"
#include "window_system.h"

using namespace Qt::StringLiterals;

namespace {

// Why the display was not switched or not put back, for whoever reads standard error.
void TellOnStandardError(std::string_view line) {
    std::fprintf(stderr, "natural-chains: %.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace

namespace {

QString FromModel(const std::string& text) { return QString::fromStdString(text); }

QColor FromModel(const Rgb& colour) { return QColor(colour.red, colour.green, colour.blue); }

Picture PictureSource(DesignPicture picture) {
    switch (picture) {
    case DesignPicture::None: return {};
    case DesignPicture::Marker: return Picture::Load(u"marker");
    case DesignPicture::Arrow: return Picture::Load(u"arrow");
    case DesignPicture::Owl: return Picture::Load(u"owl");
    }
    return {};
}

// Every picture of the design, each read once at the pixels a screen of `ratio` device pixels
// to the window's shows it.
std::map<DesignPicture, Picture> ReadPictures(qreal ratio) {
    std::map<DesignPicture, Picture> pictures;
    for (const ControlDesign& entry : kMainFormControls) {
        if (entry.kind != ControlKind::Picture || entry.picture == DesignPicture::None) continue;
        auto [loaded, first] = pictures.try_emplace(entry.picture);
        if (!first) continue;
        loaded->second = PictureSource(entry.picture);
        loaded->second.Read(loaded->second.DeviceSize(ratio));
    }
    return pictures;
}

template <typename T>
T* Find(QWidget* root, const QString& name) {
    return root->findChild<T*>(name);
}

// Name, place and font come first: an auto-sized control measures in its own font.
template <typename T>
T* Place(T* widget, const ControlDesign& entry) {
    widget->setObjectName(entry.name.toString());
    widget->setGeometry(entry.geometry);
    if (entry.font.pixelSize > 0) widget->setFont(DesignedFont(entry.font));
    return widget;
}

void SetTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

}  // namespace

struct TmainForm::PicturesAhead {
    std::future<std::map<DesignPicture, Picture>> read;
};

TmainForm::TmainForm(std::unique_ptr<DisplayModeSwitch> display, QWidget* parent)
    : QWidget(parent),
      display_(display ? std::move(display) : MakeUnswitchedDisplay()),
      placement_(*this, *display_, TellOnStandardError),
      board_([this](std::string_view text) { return MeasureChainText(text); }) {
    // The first frame waits for the font database (fontconfig reads its configuration and
    // caches, some 50 ms) and for the pictures: both are made ready on a thread of their own
    // while the display switches and the window comes up, instead of after the map (where the
    // platform allows, window_system.h).
    // First the accessibility bridge's connection to the session bus, which the controls
    // would make in a moment anyway: without a bus libdbus forks to start one, and a fork while
    // that thread holds an allocator's lock can leave the child stuck before it starts the bus,
    // and the window waiting for it for good (seen under AddressSanitizer).
    QAccessible::isActive();
    // Before anything can ask for the window's accessible interface (Qt 6.8's setWindowTitle
    // does): Qt keeps the first one it made, its own default otherwise.
    InstallAccessibleFactory();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen != nullptr ? UsableRatio(*screen) : 1;
    picturesAhead_ = std::make_unique<PicturesAhead>(PicturesAhead{std::async(StartUpWorkLaunch(), [ratio] {
        LoadFontDatabase();
        return ReadPictures(ratio);
    })});
    // The switch comes first, on this thread: on threads of their own, it and the icon's
    // rendering saved a few milliseconds on many processors and cost more on two.
    const QSize mode = kFormDesign.switchedScreen;
    const QSize qtSizeAtStart = screen != nullptr && Measured(*screen) ? screen->geometry().size() : QSize();
    switched_ = display_->SetDisplayMode(static_cast<std::uint16_t>(mode.width()),
                                         static_cast<std::uint16_t>(mode.height()));
    placement_.DisplaySwitched(switched_, qtSizeAtStart);
    setWindowTitle(kFormDesign.caption.toString());
    // A tool window with the close box only, above every other window.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFont(DesignedFont(kFormDesign.font));
    QPalette background = palette();
    background.setColor(QPalette::Window, WindowColour());
    setPalette(background);
    setAutoFillBackground(true);

    BuildControls();
    // Not drawn (no size); a screen reader hears it each time it is shown again.
    announcer_ = new QLabel(this);
    announcer_->setObjectName(u"announcer"_s);
    announcer_->setGeometry(0, 0, 0, 0);
    announcer_->hide();
    names_ = std::make_unique<ControlNames>(*this, board_);
    keyboard_ = std::make_unique<ChainKeyboard>(
        board_, ChainKeyboard::Controls{.group = GB_, .values = img_, .operations = op_, .answers = up_, .reveals = pup_,
                                        .check = SpeedButton1_, .close = Find<QWidget>(this, u"Btn_close"_s)});
    new FocusRing(this);
    chainWidths_ = std::make_unique<CachedTextWidth>(lbl_[0]->font());
    // A session that ends (log-off, shutdown: Windows' WM_ENDSESSION) may not leave the process
    // time to destroy the window: the display goes back as soon as Qt says it is quitting.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { FormDestroy(); });
    FormCreate();
}

TmainForm::~TmainForm() { FormDestroy(); }

void TmainForm::BuildControls() {
    std::vector<std::pair<int, QWidget*>> tabStops;
    for (const ControlDesign& entry : kMainFormControls) {
        QWidget* parent = entry.parent == ControlParent::GB ? static_cast<QWidget*>(GB_) : this;
        QWidget* widget = nullptr;
        switch (entry.kind) {
        case ControlKind::Picture: {
            // Its picture is read with the first layout (LayOut): nothing before the map needs it.
            auto* picture = Place(new PictureWidget(parent), entry);
            picture->SetAutoSize(entry.has(design::kAutoSize));
            widget = picture;
            break;
        }
        case ControlKind::PushButton: {
            auto* button = Place(new QPushButton(entry.text.toString(), parent), entry);
            // As on Windows, Enter presses the focused button.
            button->setAutoDefault(true);
            connect(button, &QAbstractButton::clicked, this, entry.handler);
            widget = button;
            break;
        }
        case ControlKind::GroupBox: {
            // Its caption is measured, so it comes with the first layout (LayOut).
            GB_ = Place(new CachedGroupBox(QString(), parent), entry);
            GB_->setAutoFillBackground(true);
            widget = GB_;
            break;
        }
        case ControlKind::Label: {
            auto* label = Place(new AutoSizeLabel(parent), entry);
            label->setAlignment(entry.alignment);
            label->setWordWrap(entry.has(design::kWordWrap) && !entry.has(design::kAutoSize));
            // Auto-sizing, which measures, starts with the first layout (LayOut).
            label->SetCaption(entry.text.toString());
            widget = label;
            break;
        }
        case ControlKind::Shape: {
            auto* shape = Place(new ShapeWidget(entry.outline, parent), entry);
            shape->SetFill(ResolveColour(entry.fill));
            if (entry.handler != nullptr) connect(shape, &ShapeWidget::Pressed, this, entry.handler);
            widget = shape;
            break;
        }
        case ControlKind::SpeedButton: {
            auto* button = Place(new QToolButton(parent), entry);
            button->setText(entry.text.toString());
            button->setFocusPolicy(Qt::NoFocus);
            connect(button, &QAbstractButton::clicked, this, entry.handler);
            widget = button;
            break;
        }
        }
        if (entry.textColour != DesignColour::Inherited)
            SetTextColour(widget, ResolveColour(entry.textColour));
        if (entry.has(design::kHandCursor)) widget->setCursor(Qt::PointingHandCursor);
        if (entry.has(design::kHidden)) widget->hide();
        if (entry.tabOrder >= 0 && widget->focusPolicy() != Qt::NoFocus)
            tabStops.emplace_back(entry.tabOrder, widget);
        widget->installEventFilter(this);
    }
    installEventFilter(this);

    std::sort(tabStops.begin(), tabStops.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t k = 1; k < tabStops.size(); ++k)
        setTabOrder(tabStops[k - 1].second, tabStops[k].second);
    // The design names no focused control: the first in the tab order has it.
    if (!tabStops.empty()) tabStops.front().second->setFocus();

    zagol_ = Find<AutoSizeLabel>(this, u"zagol"_s);
    SpeedButton1_ = Find<QWidget>(this, u"SpeedButton1"_s);
    otvet_ = Find<AutoSizeLabel>(this, u"otvet"_s);
    Img_str_ = Find<PictureWidget>(this, u"Img_str"_s);
    str_ = Find<PictureWidget>(this, u"str"_s);
    for (std::size_t k = 0; k < img_.size(); ++k) {
        const QString slot = QString::number(k + 1);
        img_[k] = Find<ShapeWidget>(this, u"img_"_s + slot);
        lbl_[k] = Find<AutoSizeLabel>(this, u"lbl_"_s + slot);
    }
    for (std::size_t k = 0; k < op_.size(); ++k) {
        const QString slot = QString::number(k + 1);
        op_[k] = Find<AutoSizeLabel>(this, u"op_"_s + slot);
        strArrows_[k] = Find<PictureWidget>(this, u"str"_s + slot);
        up_[k] = Find<ShapeWidget>(this, u"up_"_s + slot);
        lup_[k] = Find<AutoSizeLabel>(this, u"lup_"_s + slot);
        pup_[k] = Find<ShapeWidget>(this, u"pup_"_s + slot);
    }
}

void TmainForm::FormCreate() {
    // The design's outer width of 1100 is this client width plus an 8-pixel frame each side.
    setFixedSize(kFormDesign.clientSize);
    placement_.CentreOnScreen(switched_);
    // Qt paints every widget through a back buffer already, so GB needs nothing for that.
    placement_.TellWhereTheDesktopDecides();
}

void TmainForm::FormActivate() {
    // Later activations keep what the pupil has uncovered.
    if (activated_) return;
    activated_ = true;
    Primer(1);
}

bool TmainForm::FormKeyPress(int key) {
    if (key != Qt::Key_Escape) return false;
    close();
    return true;
}

void TmainForm::FormDestroy() {
    placement_.Restoring();
    // Called again at the end (aboutToQuit, then the destructor): only the first one restores.
    if (const auto result = display_->Restore(); result != DisplayModeSwitch::RestoreResult::NothingHeld)
        leftSwitched_ = result == DisplayModeSwitch::RestoreResult::Failed;
}

namespace {
constexpr int kFirstAnnouncementDelayMs = 300;
}  // namespace

int TmainForm::MeasureChainText(std::string_view text) { return (*chainWidths_)(text); }

void TmainForm::Primer(int n) {
    board_.Primer(n);
    ++loads_;
    Render();
}

void TmainForm::Check() {
    board_.CheckBoard();
    ++checks_;
    Render();
}

void TmainForm::LayOut() {
    if (!laidOut_) Render();
}

void TmainForm::Render() {
    if (!laidOut_) {
        laidOut_ = true;
        // Each picture read once, shared by the controls that show it.
        const std::map<DesignPicture, Picture> pictures = picturesAhead_->read.get();
        for (const ControlDesign& entry : kMainFormControls) {
            if (entry.kind == ControlKind::Label && entry.has(design::kAutoSize))
                Find<AutoSizeLabel>(this, entry.name.toString())->SetAutoSize(true);
            if (entry.kind == ControlKind::Picture && entry.picture != DesignPicture::None)
                Find<PictureWidget>(this, entry.name.toString())->SetPicture(pictures.at(entry.picture));
        }
        // Each arrow gets its own copy of the template and takes its size.
        for (PictureWidget* arrow : strArrows_) arrow->SetPicture(str_->picture());
    }
    const ChainGeometry& geometry = board_.geometry();
    for (int i = 1; i <= kValueSlots; ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        const bool given = board_.boxStyle(i) == BoxStyle::Given;
        ShapeWidget* box = img_[k];
        box->SetFill(given ? ResolveColour(DesignColour::White) : MenuBarColour());
        box->setCursor(given ? Qt::ArrowCursor : Qt::PointingHandCursor);
        box->setGeometry(geometry.boxLeft[k], box->y(), geometry.boxWidth[k], box->height());
        AutoSizeLabel* value = lbl_[k];
        value->SetCaption(FromModel(board_.valueText(i)));
        value->move(geometry.valueLabelLeft[k], value->y());
        value->setVisible(board_.valueShown(i));
    }
    for (int j = 1; j <= kOperationSlots; ++j) {
        const auto k = static_cast<std::size_t>(j - 1);
        op_[k]->SetCaption(FromModel(board_.operationText(j)));
        op_[k]->move(geometry.operationLabelLeft[k], op_[k]->y());
        strArrows_[k]->move(geometry.arrowLeft[k], strArrows_[k]->y());
        up_[k]->move(geometry.answerBoxLeft[k], up_[k]->y());
        up_[k]->setVisible(board_.answerBoxShown(j));
        lup_[k]->SetCaption(FromModel(board_.answerText(j)));
        lup_[k]->move(geometry.answerLabelLeft[k], lup_[k]->y());
        lup_[k]->setVisible(board_.answerLabelShown(j));
        pup_[k]->move(board_.revealSquareLeft(j), pup_[k]->y());
        pup_[k]->setVisible(board_.revealSquareShown(j));
    }
    zagol_->SetCaption(FromModel(board_.heading()));
    GB_->setTitle(FromModel(board_.groupCaption()));
    otvet_->SetCaption(FromModel(board_.message().text));
    SetTextColour(otvet_, FromModel(board_.message().colour));
    Img_str_->move(board_.markerLeft(), board_.markerTop());
    names_->BoardChanged();
    keyboard_->BoardChanged();
    const BoardView now = ViewOf(board_, loads_, checks_);
    const QString announcement = Announcement(view_, now, board_);
    view_ = now;
    // The first exercise loads at the window's first activation, which a screen reader hears of
    // only after the system's own activation has come through: it is to say the window and
    // its focused button first, then this.
    if (loads_ == 1)
        QTimer::singleShot(kFirstAnnouncementDelayMs, this, [this, announcement] { Announce(*announcer_, announcement); });
    else
        Announce(*announcer_, announcement);
}

bool TmainForm::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        placement_.CentreFrameOnceKnown();
        FormActivate();
    }
    return QWidget::event(event);
}

bool TmainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle()) {
        // Laid out as it comes on screen, before Qt paints it.
        if (event->type() == QEvent::Expose && windowHandle()->isExposed() && !exposed_) {
            exposed_ = true;
            // A tool window is not focused on map by every manager (KWin, Mutter): ask, before
            // the fonts come up, so the answer is in by the time the window is painted.
            activateWindow();
            placement_.CentreFrameOnceKnown();
            FormActivate();
            // Take in what came meanwhile (the activation above all): the first frame then
            // shows the focused button, not a frame without it and a second one at once.
            setUpdatesEnabled(false);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            setUpdatesEnabled(true);
            // The icon shows only in the window manager's frame and lists, never in the window:
            // it is read once the first frame is drawn, which follows this exposure at once.
            QMetaObject::invokeMethod(this, [this] { TakeApplicationIcon(); }, Qt::QueuedConnection);
        }
        return false;
    }
    // Every key reaches the window before the focused control.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (FormKeyPress(key->key()) || keyboard_->ExerciseKeyPress(*key)) return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TmainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Without a window manager the window may never be activated: coming on screen is enough.
    // That is its first exposure, after it is mapped and before its first paint, so measuring
    // (and bringing up the fonts) waits until the window is up. Drawn inside another view
    // (shrunk_window.h) it never comes on screen itself, and it is laid out now.
    if (QWindow* window = windowHandle(); window && !testAttribute(Qt::WA_DontShowOnScreen)) {
        window->installEventFilter(this);
        // Created, not yet mapped: the last moment to tell the window manager what to do.
        if (!exposed_) {
            SkipTaskbarAndPager(*window);
            // Another client may destroy the window (xdotool windowclose): the program then ends
            // as «выход» ends it.
            if (!destroyedWatch_)
                destroyedWatch_ = std::make_unique<WindowDestroyedWatch>(*window, [this] {
                    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
                });
            placement_.CentreInRequestedFrame(switched_);
        }
    } else {
        TakeApplicationIcon();
        FormActivate();
    }
}

void TmainForm::TakeApplicationIcon() {
    // None where the window has the executable's own.
    if (const QIcon icon = ApplicationIcon(); !icon.isNull()) setWindowIcon(icon);
}

void TmainForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The screen stays switched while the program runs: a minimised window has nowhere to come
    // back from (it has no taskbar entry), so it comes straight back.
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        QMetaObject::invokeMethod(this, [this] {
            showNormal();
            activateWindow();
        }, Qt::QueuedConnection);
}

void TmainForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A window manager may grant another program's resize request regardless of the fixed size.
    if (size() != kFormDesign.clientSize)
        QMetaObject::invokeMethod(this, [this] { resize(kFormDesign.clientSize); }, Qt::QueuedConnection);
}

void TmainForm::closeEvent(QCloseEvent* event) {
    event->accept();
    Q_EMIT Closed();
}

void TmainForm::Btn_1Click() { Primer(1); }
void TmainForm::Btn_2Click() { Primer(2); }
void TmainForm::Btn_3Click() { Primer(3); }
void TmainForm::Button1Click() { Primer(4); }
void TmainForm::Button2Click() { Primer(5); }
void TmainForm::Button3Click() { Primer(6); }
void TmainForm::Button4Click() { Primer(7); }
void TmainForm::Button5Click() { Primer(8); }
void TmainForm::Button6Click() { Primer(9); }
void TmainForm::Button7Click() { Primer(10); }

void TmainForm::img_1MouseDown() {
    board_.RevealValue(1);
    Render();
}
void TmainForm::img_2MouseDown() {
    board_.RevealValue(2);
    Render();
}
void TmainForm::img_3MouseDown() {
    board_.RevealValue(3);
    Render();
}
void TmainForm::img_4MouseDown() {
    board_.RevealValue(4);
    Render();
}
void TmainForm::img_5MouseDown() {
    board_.RevealValue(5);
    Render();
}

void TmainForm::pup_1MouseDown() {
    board_.RevealOperation(1);
    Render();
}
void TmainForm::pup_2MouseDown() {
    board_.RevealOperation(2);
    Render();
}
void TmainForm::pup_3MouseDown() {
    board_.RevealOperation(3);
    Render();
}
void TmainForm::pup_4MouseDown() {
    board_.RevealOperation(4);
    Render();
}

void TmainForm::SpeedButton1Click() { Check(); }

void TmainForm::Btn_closeClick() { close(); }
