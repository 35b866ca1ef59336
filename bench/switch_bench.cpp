// SPDX-License-Identifier: GPL-3.0-or-later
// The exercise switch against a floor measured in the same process, on Qt's offscreen platform:
// the real form, and a lean one built from the same design table out of stock widgets (labels,
// push and tool buttons, plain filled frames for the shapes, pictures as pixmaps made once, a
// one-pixel frame for the group), showing the same board through the same model and measure.
// Each switch is a press and release on the exercise's button delivered through the window,
// then the group grabbed into a pixmap, timed with a monotonic clock. The two run in
// interleaved blocks (which goes first alternates), each block going through the exercises in
// order 1 -> 10 -> 1 and back and forth between neighbours.
//
//   switch_bench [BLOCKS]        (default 40)
//
// Prints "name value" lines, times in microseconds: for each of form and floor and each way of
// switching the mean, p50, p80 and p90 of the switch and of the group's paint alone, and the
// median over the passes of the paint's p90 / p50 within one pass (pass_spread, a ratio); and
// the same of loading one exercise into a board with the form's text measure (primer_model),
// timed in the same blocks.

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "auto_size_label.h"
#include "chain_board.h"
#include "exercise_catalogue.h"
#include "main_form.h"
#include "main_form_design.h"
#include "system_colours.h"

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::array<QStringView, 10> kExerciseButtons{
    u"Btn_1", u"Btn_2", u"Btn_3", u"Button1", u"Button2", u"Button3", u"Button4", u"Button5", u"Button6", u"Button7"};

// The floor: every control of the design as the plainest Qt widget that shows the same thing.
class LeanForm : public QWidget {
public:
    LeanForm() : board_([this](std::string_view text) { return chainMetrics_.horizontalAdvance(QString::fromUtf8(text)); }) {
        setWindowTitle(kFormDesign.caption.toString());
        setFixedSize(kFormDesign.clientSize);
        QPalette background = palette();
        background.setColor(QPalette::Window, WindowColour());
        setPalette(background);
        setAutoFillBackground(true);
        group_ = new QFrame(this);
        for (const ControlDesign& entry : kMainFormControls) {
            QWidget* parent = entry.parent == ControlParent::GB ? static_cast<QWidget*>(group_) : this;
            QWidget* widget = nullptr;
            switch (entry.kind) {
            case ControlKind::GroupBox:
                group_->setFrameStyle(QFrame::Box | QFrame::Plain);
                group_->setLineWidth(1);
                widget = group_;
                break;
            case ControlKind::Label: {
                auto* label = new QLabel(entry.text.toString(), parent);
                label->setAlignment(entry.alignment);
                widget = label;
                break;
            }
            case ControlKind::Shape: {
                auto* shape = new QFrame(parent);
                shape->setFrameStyle(QFrame::Box | QFrame::Plain);
                shape->setAutoFillBackground(true);
                widget = shape;
                break;
            }
            case ControlKind::Picture: {
                auto* picture = new QLabel(parent);
                picture->setPixmap(Rendered(entry.picture));
                widget = picture;
                break;
            }
            case ControlKind::PushButton: {
                auto* button = new QPushButton(entry.text.toString(), parent);
                widget = button;
                break;
            }
            case ControlKind::SpeedButton: widget = new QToolButton(parent); break;
            }
            widget->setObjectName(entry.name.toString());
            widget->setGeometry(entry.geometry);
            if (entry.font.pixelSize > 0) widget->setFont(DesignedFont(entry.font));
            if (entry.has(design::kHidden)) widget->hide();
            controls_[entry.name.toString()] = widget;
        }
        for (int n = 1; n <= 10; ++n)
            QObject::connect(static_cast<QPushButton*>(controls_[kExerciseButtons[n - 1].toString()]),
                             &QPushButton::clicked, this, [this, n] { Show(n); });
        Show(1);
    }

    QWidget* group() const { return group_; }
    const ChainBoard& board() const { return board_; }

private:
    QPixmap Rendered(DesignPicture picture) {
        const char16_t* file = picture == DesignPicture::Marker ? u":/pictures/marker.svg"
                               : picture == DesignPicture::Arrow ? u":/pictures/arrow.svg"
                               : picture == DesignPicture::Owl   ? u":/pictures/owl.svg"
                                                                  : nullptr;
        if (file == nullptr) return {};
        QSvgRenderer renderer(QString::fromUtf16(file));
        QPixmap pixmap(renderer.defaultSize());
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        return pixmap;
    }

    QLabel* Label(const QString& name) { return static_cast<QLabel*>(controls_[name]); }
    QWidget* Control(const QString& name) { return controls_[name]; }
    static void Fill(QWidget* w, const QColor& colour) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, colour);
        w->setPalette(p);
    }

    // What Render does, with nothing more.
    void Show(int n) {
        board_.Primer(n);
        const ChainGeometry& g = board_.geometry();
        for (int i = 1; i <= kValueSlots; ++i) {
            const auto k = static_cast<std::size_t>(i - 1);
            const QString slot = QString::number(i);
            QWidget* box = Control(u"img_"_s + slot);
            Fill(box, board_.boxStyle(i) == BoxStyle::Given ? QColor(Qt::white) : MenuBarColour());
            box->setGeometry(g.boxLeft[k], box->y(), g.boxWidth[k], box->height());
            QLabel* value = Label(u"lbl_"_s + slot);
            value->setText(QString::fromUtf8(board_.valueText(i)));
            value->adjustSize();
            value->move(g.valueLabelLeft[k], value->y());
            value->setVisible(board_.valueShown(i));
        }
        for (int j = 1; j <= kOperationSlots; ++j) {
            const auto k = static_cast<std::size_t>(j - 1);
            const QString slot = QString::number(j);
            QLabel* op = Label(u"op_"_s + slot);
            op->setText(QString::fromUtf8(board_.operationText(j)));
            op->adjustSize();
            op->move(g.operationLabelLeft[k], op->y());
            Control(u"str"_s + slot)->move(g.arrowLeft[k], Control(u"str"_s + slot)->y());
            QWidget* up = Control(u"up_"_s + slot);
            up->move(g.answerBoxLeft[k], up->y());
            up->setVisible(board_.answerBoxShown(j));
            QLabel* answer = Label(u"lup_"_s + slot);
            answer->setText(QString::fromUtf8(board_.answerText(j)));
            answer->adjustSize();
            answer->move(g.answerLabelLeft[k], answer->y());
            answer->setVisible(board_.answerLabelShown(j));
            QWidget* square = Control(u"pup_"_s + slot);
            square->move(board_.revealSquareLeft(j), square->y());
            square->setVisible(board_.revealSquareShown(j));
        }
        Label(u"zagol"_s)->setText(QString::fromUtf8(board_.heading()));
        Label(u"otvet"_s)->setText(QString::fromUtf8(board_.message().text));
        Control(u"Img_str"_s)->move(board_.markerLeft(), board_.markerTop());
    }

    QFontMetrics chainMetrics_{DesignedFont(kArial29)};
    ChainBoard board_;
    QFrame* group_ = nullptr;
    std::map<QString, QWidget*> controls_;
};

// A press and release at the middle of the named control, through the window, handled at once.
void Click(QWidget& window, const QString& name) {
    static int timestamp = 0;
    QWidget* control = window.findChild<QWidget*>(name);
    const QPointF at = control->mapTo(&window, control->rect().center());
    const QPointF global = window.mapToGlobal(at);
    qt_handleMouseEvent(window.windowHandle(), at, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress,
                        Qt::NoModifier, ++timestamp);
    qt_handleMouseEvent(window.windowHandle(), at, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease,
                        Qt::NoModifier, ++timestamp);
    timestamp += 10000;
}

struct Timings {
    std::vector<double> switches;
    std::vector<double> paints;
    // The group paint's p90 / p50 within each pass through the exercises.
    std::vector<double> paintSpreads;
};

double Microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// One switch: the click (press, release, handler, the board, every control) and the group's
// repaint; the event loop's own repaint runs after, untimed.
void Switch(QWidget& window, QWidget& group, int exercise, Timings& into) {
    const auto t0 = Clock::now();
    Click(window, kExerciseButtons[static_cast<std::size_t>(exercise - 1)].toString());
    const auto t1 = Clock::now();
    QPixmap painted = group.grab();
    const auto t2 = Clock::now();
    if (painted.isNull()) std::abort();
    into.switches.push_back(Microseconds(t2 - t0));
    into.paints.push_back(Microseconds(t2 - t1));
    QCoreApplication::processEvents();
}

// Loading each exercise in turn into a board of its own, with the text measure the form uses;
// one value per exercise loaded, the mean of a pass over all ten.
void LoadExercises(ChainBoard& board, std::vector<double>& into) {
    const auto t0 = Clock::now();
    for (int exercise = 1; exercise <= 10; ++exercise) board.Primer(exercise);
    into.push_back(Microseconds(Clock::now() - t0) / 10.0);
}

// The ways a pupil goes through them: in order and back, and back and forth between neighbours.
const std::vector<int> kInOrder{2, 3, 4, 5, 6, 7, 8, 9, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
const std::vector<int> kBackAndForth{2, 1, 2, 1, 4, 3, 4, 3, 6, 5, 6, 5, 8, 7, 8, 7, 10, 9, 10, 1};

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const double at = p * static_cast<double>(values.size() - 1);
    const auto low = static_cast<std::size_t>(at);
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

void Report(const std::string& name, const std::vector<double>& values) {
    const double mean = std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
    std::printf("%s_mean %.2f\n%s_p50 %.2f\n%s_p80 %.2f\n%s_p90 %.2f\n", name.c_str(), mean, name.c_str(),
                Percentile(values, 0.5), name.c_str(), Percentile(values, 0.8), name.c_str(), Percentile(values, 0.9));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" NATURAL_CHAINS_OFFSCREEN_CONFIG);
    QApplication application(argc, argv);
    const int blocks = argc > 1 ? std::max(2, std::atoi(argv[1])) : 40;
    TmainForm form;
    LeanForm floor;
    form.show();
    floor.show();
    if (!QTest::qWaitForWindowExposed(&form) || !QTest::qWaitForWindowExposed(&floor)) return 1;
    QWidget* formGroup = form.findChild<QWidget*>(u"GB"_s);
    QWidget* floorGroup = floor.group();
    std::map<std::string, Timings> timings;
    CachedTextWidth chainWidths(form.findChild<AutoSizeLabel*>(u"lbl_1"_s)->font());
    ChainBoard model([&chainWidths](std::string_view text) { return chainWidths(text); });
    std::vector<double> loads;
    const std::pair<const char*, const std::vector<int>*> ways[] = {{"in_order", &kInOrder},
                                                                    {"back_and_forth", &kBackAndForth}};
    // A first block of each warms caches and is not counted.
    for (int block = -1; block < blocks; ++block) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool formNow = (block + turn) % 2 == 0;
            QWidget& window = formNow ? static_cast<QWidget&>(form) : static_cast<QWidget&>(floor);
            QWidget& group = formNow ? *formGroup : *floorGroup;
            for (const auto& [way, sequence] : ways) {
                Timings scratch;
                Timings& into = block < 0 ? scratch : timings[std::string(formNow ? "form_" : "floor_") + way];
                for (int exercise : *sequence) Switch(window, group, exercise, into);
                const std::vector<double> pass(into.paints.end() - static_cast<std::ptrdiff_t>(sequence->size()),
                                               into.paints.end());
                into.paintSpreads.push_back(Percentile(pass, 0.9) / Percentile(pass, 0.5));
            }
        }
        std::vector<double> scratch;
        LoadExercises(model, block < 0 ? scratch : loads);
    }
    if (form.board().currentExercise() != 1 || floor.board().currentExercise() != 1) {
        std::fprintf(stderr, "switch_bench: a click did not switch\n");
        return 1;
    }
    for (const auto& [name, t] : timings) {
        Report("switch_" + name, t.switches);
        Report("paint_" + name, t.paints);
        std::printf("paint_%s_pass_spread %.3f\n", name.c_str(), Percentile(t.paintSpreads, 0.5));
    }
    Report("primer_model", loads);
    return 0;
}
