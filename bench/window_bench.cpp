// SPDX-License-Identifier: GPL-3.0-or-later
// The real form on Qt's offscreen platform: an exercise switch as the pupil makes it, from
// the press on the button to the exercise group painted again, and the board loading with
// the text measure the form gives it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGroupBox>
#include <QPixmap>
#include <QTest>
#include <QWindow>

#include <array>
#include <cstdlib>
#include <memory>

#include "auto_size_label.h"
#include "main_form.h"

using namespace Qt::StringLiterals;

namespace {

// The buttons of exercises 1-10, as the design names them.
constexpr std::array<QStringView, 10> kExerciseButtons{
    u"Btn_1", u"Btn_2", u"Btn_3", u"Button1", u"Button2",
    u"Button3", u"Button4", u"Button5", u"Button6", u"Button7"};

// One shown and exposed window for every benchmark, as the pupil has it; main ends it before
// the application object goes.
std::unique_ptr<TmainForm> shownForm;

TmainForm& Form() {
    if (!shownForm) {
        shownForm = std::make_unique<TmainForm>();
        shownForm->show();
        if (!QTest::qWaitForWindowExposed(shownForm.get())) std::abort();
    }
    return *shownForm;
}

// A press and release at the middle of the control, delivered through the window like a
// real pointer's and handled at once. Unlike QTest's clicks it does not run the event loop
// afterwards: the repaint the click asks for is the grab, timed; the event loop's own repaint
// of the same area is left to the untimed part.
void Click(QWidget& form, QStringView name) {
    static int timestamp = 0;
    QWidget* control = form.findChild<QWidget*>(name.toString());
    const QPointF at = control->mapTo(&form, control->rect().center());
    const QPointF global = form.mapToGlobal(at);
    qt_handleMouseEvent(form.windowHandle(), at, global, Qt::LeftButton, Qt::LeftButton,
                        QEvent::MouseButtonPress, Qt::NoModifier, ++timestamp);
    qt_handleMouseEvent(form.windowHandle(), at, global, Qt::NoButton, Qt::LeftButton,
                        QEvent::MouseButtonRelease, Qt::NoModifier, ++timestamp);
    // Far enough apart that no two clicks make a double click.
    timestamp += 10000;
}

QPixmap SwitchTo(TmainForm& form, QGroupBox& group, int exercise) {
    Click(form, kExerciseButtons[static_cast<std::size_t>(exercise - 1)]);
    return group.grab();
}

// Each timed switch comes from another exercise, so every text, width and visibility really
// changes; the way back and the events the switch posted run untimed.
void BM_ExerciseSwitch(benchmark::State& state) {
    const int exercise = static_cast<int>(state.range(0));
    const int before = exercise == 1 ? 10 : exercise - 1;
    TmainForm& form = Form();
    auto* group = form.findChild<QGroupBox*>(u"GB"_s);
    for (auto _ : state) {
        state.PauseTiming();
        SwitchTo(form, *group, before);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        QPixmap painted = SwitchTo(form, *group, exercise);
        benchmark::DoNotOptimize(painted);
    }
    if (form.board().currentExercise() != exercise) state.SkipWithError("the click did not switch");
}
BENCHMARK(BM_ExerciseSwitch)->DenseRange(1, 10)->Unit(benchmark::kMicrosecond);

// The board alone with the measure the form gives it: Qt's widths in the chain font.
void BM_PrimerQtMeasure(benchmark::State& state) {
    const int exercise = static_cast<int>(state.range(0));
    CachedTextWidth measure(Form().findChild<AutoSizeLabel*>(u"lbl_1"_s)->font());
    ChainBoard board{[&measure](std::string_view text) { return measure(text); }};
    for (auto _ : state) {
        board.Primer(exercise);
        benchmark::DoNotOptimize(board.geometry());
    }
}
BENCHMARK(BM_PrimerQtMeasure)->DenseRange(1, 10);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" NATURAL_CHAINS_OFFSCREEN_CONFIG);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shownForm.reset();
    return 0;
}
