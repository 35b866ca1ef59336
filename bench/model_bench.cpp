// SPDX-License-Identifier: GPL-3.0-or-later
// The model's operations, timed alone: what one press or one exercise switch costs before
// any widget is touched.
#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include "chain_board.h"

namespace {

// Advance widths of the chain font (Arial, 29 px, as Liberation Sans gives them), so
// measuring costs what a glyph table lookup costs and yields the widths the window gets:
// one table step per character, no allocation.
int TableMeasure(std::string_view text) {
    static constexpr std::array<int, 128> kAscii = [] {
        std::array<int, 128> widths{};
        widths.fill(16);  // digits and '_'
        widths[' '] = 8;
        widths[':'] = 8;
        widths['+'] = 17;
        widths['-'] = 10;
        widths['*'] = 11;
        return widths;
    }();
    // U+0430..U+044F, the lower-case letters of the units (см, дм, м, мин, ч, с).
    static constexpr std::array<int, 32> kCyrillic = [] {
        std::array<int, 32> widths{};
        widths.fill(16);
        widths[u'д' - u'а'] = 17;
        widths[u'и' - u'а'] = 16;
        widths[u'м' - u'а'] = 20;
        widths[u'н' - u'а'] = 16;
        widths[u'с' - u'а'] = 15;
        widths[u'ч' - u'а'] = 15;
        return widths;
    }();
    int width = 0;
    for (std::size_t k = 0; k < text.size();) {
        const auto lead = static_cast<unsigned char>(text[k]);
        if (lead < 0x80) {
            width += kAscii[lead];
            ++k;
            continue;
        }
        // Every other character of the catalogue is a two-byte Cyrillic one.
        const unsigned point = (lead & 0x1Fu) << 6 | (static_cast<unsigned char>(text[k + 1]) & 0x3Fu);
        const unsigned index = point - 0x430u;
        width += index < kCyrillic.size() ? kCyrillic[index] : 16;
        k += 2;
    }
    return width;
}

// Loading an exercise: reset, catalogue entry, measuring and laying out the row.
void BM_Primer(benchmark::State& state) {
    const int exercise = static_cast<int>(state.range(0));
    ChainBoard board{TableMeasure};
    for (auto _ : state) {
        board.Primer(exercise);
        benchmark::DoNotOptimize(board.geometry());
    }
}
BENCHMARK(BM_Primer)->DenseRange(1, 10);

void BM_RevealValue(benchmark::State& state) {
    ChainBoard board{TableMeasure};
    board.Primer(1);
    int slot = 0;
    for (auto _ : state) {
        board.RevealValue(slot % kValueSlots + 1);
        ++slot;
        benchmark::DoNotOptimize(board.valueShown(1));
    }
}
BENCHMARK(BM_RevealValue);

void BM_RevealOperation(benchmark::State& state) {
    ChainBoard board{TableMeasure};
    board.Primer(10);
    int slot = 0;
    for (auto _ : state) {
        board.RevealOperation(slot % kOperationSlots + 1);
        ++slot;
        benchmark::DoNotOptimize(board.answerBoxShown(1));
    }
}
BENCHMARK(BM_RevealOperation);

// Exercise 1 asks only for values, exercise 10 only for operations: both paths of the check.
void BM_CheckBoard(benchmark::State& state) {
    ChainBoard board{TableMeasure};
    board.Primer(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        board.CheckBoard();
        benchmark::DoNotOptimize(board.message());
    }
}
BENCHMARK(BM_CheckBoard)->Arg(1)->Arg(10);

}  // namespace

BENCHMARK_MAIN();
