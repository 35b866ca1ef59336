// SPDX-License-Identifier: GPL-3.0-or-later
#include "accessible_tree.h"
#include "qt_compat.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QVariant>

#include <algorithm>
#include <vector>

#include "accessible_names.h"
#include "main_form_design.h"
#include "shape_widget.h"

namespace {

using namespace accessible_keys;

// The view that shows the form drawn smaller (shrunk_window.h), which a screen reader is to see
// the form's things in; null when the form is shown itself.
QGraphicsView* ShowingView(const QWidget* form) {
    const QGraphicsProxyWidget* proxy = form->graphicsProxyWidget();
    if (proxy == nullptr || proxy->scene() == nullptr || proxy->scene()->views().isEmpty()) return nullptr;
    return proxy->scene()->views().first();
}

bool IsAnnouncer(const QWidget* widget) { return widget->objectName() == QLatin1String(kAnnouncer); }

// Whether widget is the program's window (main_form.h), which the tree below is for.
bool IsForm(const QWidget* widget) { return widget != nullptr && widget->inherits("TmainForm"); }

// The form a view shows drawn smaller; null for any other view.
QWidget* FormShownIn(const QGraphicsView& view) {
    if (view.scene() == nullptr) return nullptr;
    for (QGraphicsItem* item : view.scene()->items())
        if (item->isWidget())
            if (auto* proxy = qobject_cast<QGraphicsProxyWidget*>(static_cast<QGraphicsWidget*>(item)); proxy && IsForm(proxy->widget()))
                return proxy->widget();
    return nullptr;
}

// Whatever asks about a control of the form gets the names of the board as it is now.
void NamesUpToDate(const QWidget* form) {
    if (auto* names = static_cast<ControlNames*>(form->property(kNames).value<void*>())) names->UpToDate();
}

// In the tree: put there by ControlNames, and shown (a hidden control says nothing at all).
bool InTree(const QWidget* widget) {
    NamesUpToDate(widget->window());
    return widget->property(kOrder).isValid() && widget->isVisibleTo(widget->window());
}

// The things of the form a pupil meets, in reading order, whatever widget each lives in.
std::vector<QWidget*> ItemsOf(QWidget* form) {
    NamesUpToDate(form);
    std::vector<QWidget*> items;
    for (QWidget* w : form->findChildren<QWidget*>())
        if (InTree(w)) items.push_back(w);
    std::sort(items.begin(), items.end(),
              [](QWidget* a, QWidget* b) { return a->property(kOrder).toInt() < b->property(kOrder).toInt(); });
    return items;
}

// The window: a frame with the Russian title, its children the things a pupil meets. Shown
// drawn smaller, the form lends them to the window that shows it (shrunk_window.h) and is itself
// off the screen.
class FormAccessible : public QAccessibleWidget {
public:
    explicit FormAccessible(QWidget* form, QWidget* shown = nullptr)
        : QAccessibleWidget(shown != nullptr ? shown : form, QAccessible::Window), form_(form) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (widget() == form_ && ShowingView(form_) != nullptr) s.invisible = true;
        return s;
    }

    int childCount() const override { return static_cast<int>(Items().size()); }
    QAccessibleInterface* child(int index) const override {
        const std::vector<QWidget*> items = Items();
        if (index < 0 || index >= static_cast<int>(items.size())) return nullptr;
        return QAccessible::queryAccessibleInterface(items[static_cast<std::size_t>(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const std::vector<QWidget*> items = Items();
        const auto found = std::find(items.begin(), items.end(), child != nullptr ? child->object() : nullptr);
        return found == items.end() ? -1 : static_cast<int>(found - items.begin());
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (QWidget* item : Items())
            if (QAccessibleInterface* i = QAccessible::queryAccessibleInterface(item); i && i->rect().contains(x, y))
                return i;
        return nullptr;
    }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? form_->windowTitle() : QAccessibleWidget::text(t);
    }

private:
    std::vector<QWidget*> Items() const { return ItemsOf(form_); }
    QWidget* form_;
};

// A control of the window. One a pupil meets (ControlNames put it in the tree) has the role,
// name and press ControlNames gave it; every other (the labels behind the boxes, arrows,
// pictures, the group) says nothing, so that no change of theirs carries a value out. Asked
// each time: Qt keeps one interface per control for good. Its parent is the window, so the tree
// is flat and in reading order.
class ItemAccessible : public QAccessibleWidget {
public:
    explicit ItemAccessible(QWidget* w) : QAccessibleWidget(w) {}

    // The role it is presented with even while out of the tree: a screen reader that met a
    // hidden square keeps the role it read then.
    QAccessible::Role role() const override {
        NamesUpToDate(widget()->window());
        const QVariant presented = widget()->property(kRole);
        return presented.isValid() ? static_cast<QAccessible::Role>(presented.toInt()) : QAccessible::NoRole;
    }
    // The announcer's name is an announcement, never a withheld value, and is read while it is
    // hidden too: a screen reader told of the new name before the label shows reads it then
    // (Orca 48 keeps what it read, Orca 43 asked again when the label showed).
    QString text(QAccessible::Text t) const override {
        return InTree(widget()) || IsAnnouncer(widget()) ? QAccessibleWidget::text(t) : QString();
    }
    QAccessibleInterface* parent() const override {
        QWidget* form = widget()->window();
        if (QGraphicsView* view = ShowingView(form)) return QAccessible::queryAccessibleInterface(view);
        return QAccessible::queryAccessibleInterface(form);
    }
    // Where the control is on the screen, drawn smaller where the form is.
    QRect rect() const override {
        QWidget* form = widget()->window();
        const QGraphicsView* view = ShowingView(form);
        if (view == nullptr) return QAccessibleWidget::rect();
        const auto onScreen = [view, form](QPointF at) {
            return view->viewport()->mapToGlobal(view->mapFromScene(form->graphicsProxyWidget()->mapToScene(at)));
        };
        const QPointF at = widget()->mapTo(form, QPoint(0, 0));
        const QPoint topLeft = onScreen(at);
        const QPoint bottomRight = onScreen(at + QPointF(widget()->width(), widget()->height()));
        return QRect(topLeft, bottomRight - QPoint(1, 1));
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (!InTree(widget())) {
            s = QAccessible::State();
            s.invisible = true;
            return s;
        }
        const int check = widget()->property(kCheckable).toInt();
        s.checkable = check > 0;
        s.checked = check == 2;
        // The keyboard reaches every item of the chain, the given ones too.
        s.focusable = s.focusable || widget()->parentWidget() != widget()->window();
        return s;
    }
    QStringList actionNames() const override { return Pressable() ? QStringList{pressAction()} : QStringList{}; }
    void doAction(const QString& action) override {
        if (action != pressAction() || !Pressable()) return;
        if (auto* shape = qobject_cast<ShapeWidget*>(widget())) shape->Press();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget())) button->click();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    bool Pressable() const { return InTree(widget()) && widget()->property(kPressable).toBool(); }
};

// The application, named as the window is: screen readers list programs by it.
class ApplicationAccessible : public QAccessibleApplication {
public:
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? kFormDesign.caption.toString() : QAccessibleApplication::text(t);
    }
};

QAccessibleInterface* ChainAccessibleFactory(const QString&, QObject* object) {
    if (object != nullptr && object == QCoreApplication::instance()) return new ApplicationAccessible;
    if (auto* view = qobject_cast<QGraphicsView*>(object))
        if (QWidget* form = FormShownIn(*view)) return new FormAccessible(form, view);
    auto* w = qobject_cast<QWidget*>(object);
    if (w == nullptr) return nullptr;
    QWidget* window = w->window();
    if (!IsForm(window)) return nullptr;
    if (w == window) return new FormAccessible(w);
    return new ItemAccessible(w);
}

}  // namespace

void InstallAccessibleFactory() {
    [[maybe_unused]] static const bool installed = [] {
        QAccessible::installFactory(&ChainAccessibleFactory);
        return true;
    }();
}
