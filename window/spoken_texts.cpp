// SPDX-License-Identifier: GPL-3.0-or-later
#include "spoken_texts.h"
#include "qt_compat.h"

#include <QLabel>
#include <QStringList>

#include <string>
#include <utility>

#include "chain_board.h"
#include "exercise_catalogue.h"

using namespace Qt::StringLiterals;

namespace {

QString FromModel(const std::string& text) { return QString::fromStdString(text); }

// The Russian word for the unit, agreeing with the number before it.
QString UnitWord(const QString& unit, long number) {
    // Three forms of a noun after a number: one follows 1 or 21, few follows 2 to 4 or 22 to 24,
    // many follows 0, 5 to 20 or 25.
    struct Forms {
        const char16_t* unit;
        const char16_t* one;
        const char16_t* few;
        const char16_t* many;
    };
    static const Forms kUnits[] = {
        {u"см", u"сантиметр", u"сантиметра", u"сантиметров"}, {u"дм", u"дециметр", u"дециметра", u"дециметров"},
        {u"м", u"метр", u"метра", u"метров"},                  {u"мин", u"минута", u"минуты", u"минут"},
        {u"ч", u"час", u"часа", u"часов"},                     {u"с", u"секунда", u"секунды", u"секунд"},
    };
    for (const Forms& f : kUnits) {
        // The whole abbreviation must match, so "м" never catches "мин" and the order of the rows
        // is free.
        if (unit != QStringView(f.unit)) continue;
        const long tens = number % 100, ones = number % 10;
        // Tested before the last digit, which would mislead here: 112 leaves 12 and takes many,
        // though it ends in 2; 122 leaves 22 and goes on to few.
        if (tens >= 11 && tens <= 14) return QString::fromUtf16(f.many);
        if (ones == 1) return QString::fromUtf16(f.one);
        if (ones >= 2 && ones <= 4) return QString::fromUtf16(f.few);
        return QString::fromUtf16(f.many);
    }
    // A unit not in the table is said as written.
    return unit;
}

}  // namespace

// Eats the text from the front through rest, one part at a time. "- 16 см" gives the sign "минус",
// the amount "16" and the unit "см", and so «минус 16 сантиметров».
QString Spoken(const QString& chainText) {
    // [sign] [amount or "__"] [unit], spaces between them or not; anything else is said as it
    // stands. (Read by hand: a regular expression would load its library for this alone.)
    QStringView rest(chainText);
    const auto take = [&rest](qsizetype count) {
        const QStringView taken = rest.left(count);
        rest = rest.mid(count);
        return taken;
    };
    const auto run = [&rest](auto belongs) {
        qsizetype count = 0;
        while (count < rest.size() && belongs(rest[count])) ++count;
        return count;
    };
    const auto spaces = [&] { take(run([](QChar c) { return c.isSpace(); })); };
    spaces();
    static const std::pair<QChar, const char16_t*> kSigns[] = {
        {u'+', u"плюс"}, {u'-', u"минус"}, {u'*', u"умножить на"}, {u':', u"разделить на"}};
    QString said;
    for (const auto& [sign, word] : kSigns)
        if (!rest.isEmpty() && rest.front() == sign) {
            said = QString::fromUtf16(word);
            take(1);
        }
    spaces();
    // The gap mark is looked for first: its underscores are no digits, so the digit run would be
    // empty and they would pass for a unit.
    const QString amount = (rest.startsWith(u"__") ? take(2) : take(run([](QChar c) { return c.isDigit(); }))).toString();
    spaces();
    const QString unit = take(run([](QChar c) { return !c.isSpace(); })).toString();
    spaces();
    // A further word, as in "16 см 5", means the text has another shape, so none of the parts read
    // so far is used.
    if (!rest.isEmpty()) return chainText;
    // A unit after a gap is dropped: "- __ см" is said as «минус, пропуск».
    if (amount == u"__"_s) return said.isEmpty() ? u"пропуск"_s : said + u", пропуск"_s;
    if (!amount.isEmpty()) said += (said.isEmpty() ? u""_s : u" "_s) + amount;
    // With no amount, or one too large for a long, toLong gives 0, which selects the many form.
    if (!unit.isEmpty()) said += u" "_s + UnitWord(unit, amount.toLong());
    return said;
}

QString ChainSaid(const ChainBoard& board) {
    QStringList items;
    for (int i = 1; i <= kValueSlots; ++i) {
        items << (board.valueShown(i) ? Spoken(FromModel(board.valueText(i))) : u"пропуск"_s);
        // Each operation stands after the value of the same number; a value past the last
        // operation ends the chain.
        if (i > kOperationSlots) break;
        items << Spoken(FromModel(board.answerBoxShown(i) ? board.answerText(i) : board.operationText(i)));
    }
    return items.join(u", "_s);
}

// The two counters come from the caller; the rest is copied from the board, so the view stays as
// it was when the board changes.
BoardView ViewOf(const ChainBoard& board, int loads, int checks) {
    BoardView view;
    view.exercise = board.currentExercise();
    view.loads = loads;
    view.checks = checks;
    // The board counts slots from 1, the arrays from 0. Their sizes are written out in BoardView
    // and must not be less than the slot constants, or these loops write past the end.
    for (int i = 1; i <= kValueSlots; ++i) view.values[static_cast<std::size_t>(i - 1)] = board.valueShown(i);
    for (int j = 1; j <= kOperationSlots; ++j) view.answers[static_cast<std::size_t>(j - 1)] = board.answerBoxShown(j);
    view.message = FromModel(board.message().text);
    return view;
}

// The views only tell what changed; the words are read from board, which must already be in the
// state of after.
QString Announcement(const BoardView& before, const BoardView& after, const ChainBoard& board) {
    // Counting loads, not comparing exercise numbers, lets the same exercise loaded again be
    // announced. A load speaks the whole chain, so the single changes below are skipped.
    if (after.loads != before.loads) {
        // The chain begins a sentence after a question, not after a colon.
        const QString heading = FromModel(board.heading());
        QString chain = ChainSaid(board);
        if (!chain.isEmpty() && (heading.endsWith(u'?') || heading.endsWith(u'.') || heading.endsWith(u'!')))
            chain[0] = chain[0].toUpper();
        return FromModel(board.groupCaption()) + u". "_s + heading + u" "_s + chain + u"."_s;
    }
    QStringList said;
    for (int i = 1; i <= kValueSlots; ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        // Only a change from hidden to shown is spoken; a value hidden again is passed over in
        // silence.
        if (after.values[k] && !before.values[k])
            said << u"Число "_s + QString::number(i) + u": "_s + Spoken(FromModel(board.valueText(i)));
    }
    for (int j = 1; j <= kOperationSlots; ++j) {
        const auto k = static_cast<std::size_t>(j - 1);
        if (after.answers[k] && !before.answers[k])
            said << u"Действие "_s + QString::number(j) + u": "_s + Spoken(FromModel(board.answerText(j)));
    }
    // The count makes a second check speak even when its message is the same as before.
    if (after.checks != before.checks) said << after.message;
    return said.join(u". "_s);
}

void Announce(QLabel& announcer, const QString& text) {
    if (text.isEmpty()) return;
    // Showing a label that is already visible does nothing, so without hiding it first a later
    // text would go unannounced.
    announcer.hide();
    announcer.setAccessibleName(text);
    announcer.show();
}
