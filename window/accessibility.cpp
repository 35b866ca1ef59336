#include "accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QGroupBox>
#include <QLabel>

#include <string>

#include "chain_board.h"
#include "exercise_catalogue.h"
#include "picture_widget.h"
#include "shape_widget.h"

using namespace Qt::StringLiterals;

namespace {

class ShapeAccessible : public QAccessibleWidget {
public:
    explicit ShapeAccessible(ShapeWidget* shape) : QAccessibleWidget(shape) {}

    // Asked each time: the role follows whether a handler is bound.
    QAccessible::Role role() const override {
        return shape()->reactsToPresses() ? QAccessible::Button : QAccessible::Separator;
    }
    QStringList actionNames() const override {
        return shape()->reactsToPresses() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& action) override {
        if (action == pressAction() && shape()->reactsToPresses()) shape()->Press();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    ShapeWidget* shape() const { return static_cast<ShapeWidget*>(widget()); }
};

QAccessibleInterface* ChainAccessibleFactory(const QString&, QObject* object) {
    if (auto* shape = qobject_cast<ShapeWidget*>(object)) return new ShapeAccessible(shape);
    if (auto* picture = qobject_cast<PictureWidget*>(object))
        return new QAccessibleWidget(picture, QAccessible::Graphic);
    return nullptr;
}

QString FromModel(const std::string& text) { return QString::fromUtf8(text); }

// Sets only what changed, so a screen reader hears of real changes alone.
void Describe(QWidget* control, const QString& name, const QString& description = {}) {
    if (control == nullptr) return;
    if (control->accessibleName() != name) control->setAccessibleName(name);
    if (control->accessibleDescription() != description) control->setAccessibleDescription(description);
}

QWidget* Control(QWidget& form, const QString& name) { return form.findChild<QWidget*>(name); }

QWidget* Slot(QWidget& form, QStringView role, int k) {
    return Control(form, role.toString() + QString::number(k));
}

}  // namespace

void InstallAccessibleFactory() {
    [[maybe_unused]] static const bool installed = [] {
        QAccessible::installFactory(&ChainAccessibleFactory);
        return true;
    }();
}

void NameControls(QWidget& form, const ChainBoard& board) {
    const QString hidden = u"скрыто"_s;
    for (int i = 1; i <= kValueSlots; ++i) {
        const QString number = QString::number(i);
        const QString value = FromModel(board.valueText(i));
        const QString shown = u"Число "_s + number + u": "_s + value;
        Describe(Slot(form, u"img_", i), board.valueShown(i) ? shown : u"Число "_s + number + u": "_s + hidden,
                 board.boxStyle(i) == BoxStyle::Given ? u"дано"_s : u"нужно найти"_s);
        Describe(Slot(form, u"lbl_", i), shown);
    }
    for (int j = 1; j <= kOperationSlots; ++j) {
        const QString number = QString::number(j);
        Describe(Slot(form, u"op_", j), u"Действие "_s + number + u": "_s + FromModel(board.operationText(j)));
        Describe(Slot(form, u"str", j), u"Стрелка "_s + number);
        const QString answer = u"Ответ к действию "_s + number + u": "_s;
        const QString answerText = FromModel(board.answerText(j));
        // A press on an answer box uncovers value 1, as a mouse press there does.
        Describe(Slot(form, u"up_", j), answer + (board.answerBoxShown(j) ? answerText : hidden),
                 u"открывает число 1"_s);
        Describe(Slot(form, u"lup_", j), answer + answerText);
        Describe(Slot(form, u"pup_", j), u"Открыть действие "_s + number);
    }
    Describe(Control(form, u"zagol"_s), u"Задание: "_s + FromModel(board.heading()));
    Describe(Control(form, u"GB"_s), FromModel(board.groupCaption()));
    const std::string& message = board.message().text;
    Describe(Control(form, u"otvet"_s), u"Сообщение: "_s + (message.empty() ? u"пусто"_s : FromModel(message)));
    const int exercise = board.currentExercise();
    Describe(Control(form, u"Img_str"_s),
             u"Текущий пример: "_s + (exercise == 0 ? u"нет"_s : QString::number(exercise)));

    Describe(Control(form, u"Btn_close"_s), u"выход"_s, u"закрыть программу"_s);
    Describe(Control(form, u"SpeedButton1"_s), u"проверка"_s, u"проверить, всё ли открыто"_s);
    // The exercise buttons are captioned with their number.
    for (const char16_t* button : {u"Btn_1", u"Btn_2", u"Btn_3", u"Button1", u"Button2", u"Button3",
                                   u"Button4", u"Button5", u"Button6", u"Button7"}) {
        if (auto* control = qobject_cast<QAbstractButton*>(Control(form, QString::fromUtf16(button))))
            Describe(control, u"Пример "_s + control->text());
    }
    if (auto* hint = qobject_cast<QLabel*>(Control(form, u"Label16"_s))) Describe(hint, hint->text());
    Describe(Control(form, u"Image11"_s), u"Сова"_s);
    Describe(Control(form, u"Shape1"_s), u"Черта"_s);
    Describe(Control(form, u"str"_s), u"Стрелка"_s);
}
