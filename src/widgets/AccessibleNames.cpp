#include "widgets/AccessibleNames.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <algorithm>
#include <map>

namespace {

QString plain(QString text)
{
    text.remove(QLatin1Char('&'));
    text = text.simplified();
    while (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text;
}

bool hasWord(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetterOrNumber(); });
}

// A button that says nothing by its face: "...", an arrow, a picture.
bool isSignButton(const QWidget* w)
{
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    return button && !hasWord(button->text());
}

bool isInput(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
           || qobject_cast<const QComboBox*>(w) || qobject_cast<const QPlainTextEdit*>(w)
           || qobject_cast<const QTextEdit*>(w);
}

// A caption names the boxes after it; a long text above a form is no caption.
const QLabel* captionOf(const QWidget* w)
{
    const auto* label = qobject_cast<const QLabel*>(w);
    if (!label || label->wordWrap() || !hasWord(label->text()) || label->textFormat() == Qt::RichText)
        return nullptr;
    return label;
}

// "από", "έως": the two ends of a range, said after the caption of the group of the two boxes.
bool isRangeEnd(const QLabel* label)
{
    const QString text = plain(label->text());
    return text == QStringLiteral("από") || text == QStringLiteral("έως");
}

// "€", "Δρχ", "%": a unit after a box, which tells it from the box before it.
bool isUnit(const QLabel* label)
{
    const QString text = plain(label->text());
    return !isRangeEnd(label) && (!hasWord(text) || text.size() <= 3);
}

// The controls in reading order, where each row begins and the caption of the group each lies in.
struct Flat
{
    QList<QWidget*> controls;
    QList<int> rowStarts;
    QMap<int, QString> groups;   // from this control on, the group's caption (empty: none)
};

void flattenLayout(QLayout* layout, Flat& out);
void flatten(QLayoutItem* item, Flat& out);

// A widget's controls in the order a person reads them: by its layout where it has one (a client's
// box with its buttons), else in the order they were made.
void flattenWidget(QWidget* w, Flat& out)
{
    if (w->isWindow())
        return;
    if (isInput(w) || isSignButton(w) || captionOf(w)) {
        out.controls << w;
        return;
    }
    // A captioned group is a place of its own: what was read before it names nothing in it.
    auto* group = qobject_cast<QGroupBox*>(w);
    const bool captioned = group && hasWord(group->title());
    QString outer;
    if (captioned) {
        const auto before = out.groups.upperBound(int(out.controls.size()));
        outer = before == out.groups.begin() ? QString() : std::prev(before).value();
        out.rowStarts << int(out.controls.size());
        out.groups[int(out.controls.size())] = plain(group->title());
    }
    if (QLayout* layout = w->layout()) {
        flattenLayout(layout, out);
    } else {
        for (QObject* child : w->children())
            if (auto* cw = qobject_cast<QWidget*>(child))
                flattenWidget(cw, out);
    }
    if (captioned) {
        out.rowStarts << int(out.controls.size());
        out.groups[int(out.controls.size())] = outer;
    }
}

void flattenLayout(QLayout* layout, Flat& out)
{
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        std::map<std::pair<int, int>, QLayoutItem*> cells;
        for (int i = 0; i < grid->count(); ++i) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            cells[{row, column}] = grid->itemAt(i);
        }
        int row = -1;
        for (const auto& [place, item] : cells) {
            if (place.first != row) {
                row = place.first;
                out.rowStarts << int(out.controls.size());
            }
            flatten(item, out);
        }
        return;
    }
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        for (int row = 0; row < form->rowCount(); ++row) {
            out.rowStarts << int(out.controls.size());
            for (auto role : {QFormLayout::LabelRole, QFormLayout::FieldRole, QFormLayout::SpanningRole})
                if (QLayoutItem* item = form->itemAt(row, role))
                    flatten(item, out);
        }
        return;
    }
    for (int i = 0; i < layout->count(); ++i)
        flatten(layout->itemAt(i), out);
}

void flatten(QLayoutItem* item, Flat& out)
{
    if (QWidget* w = item->widget())
        flattenWidget(w, out);
    else if (QLayout* inner = item->layout())
        flattenLayout(inner, out);
}

void nameLayout(QLayout* layout)
{
    Flat flat;
    flattenLayout(layout, flat);
    const QList<QWidget*>& controls = flat.controls;
    const QLabel* caption = nullptr;
    const QLabel* rangeEnd = nullptr;
    QString group;
    int rowControls = 0;
    for (int i = 0; i < controls.size(); ++i) {
        if (flat.groups.contains(i)) {
            group = flat.groups.value(i);
            caption = nullptr;
        }
        if (flat.rowStarts.contains(i)) {
            // A caption alone on its row names the box under it; any other is its row's.
            const bool aloneAbove = rowControls == 1 && caption && controls.at(i - 1) == caption && !isUnit(caption);
            if (!aloneAbove)
                caption = nullptr;
            rangeEnd = nullptr;
            rowControls = 0;
        }
        ++rowControls;
        QWidget* w = controls.at(i);
        if (const QLabel* label = captionOf(w)) {
            if (isRangeEnd(label))
                rangeEnd = label;
            else if (!isUnit(label) || (!caption && !rangeEnd))
                caption = label;
            continue;
        }
        if (!w->accessibleName().isEmpty())
            continue;
        // "από" and "έως" are said after what the range is of: the caption before them, else their group's.
        QString name;
        if (rangeEnd) {
            const QString of = caption ? plain(caption->text()) : group;
            name = (of.isEmpty() ? QString() : of + QLatin1Char(' ')) + plain(rangeEnd->text());
        } else if (caption) {
            name = plain(caption->text());
        }
        if (isSignButton(w)) {
            QString tip = w->toolTip();
            if (tip.isEmpty() && w->parentWidget())
                tip = w->parentWidget()->toolTip();
            // Without a tip, a box's tick (an optional date's) says what its row's caption says.
            if (!tip.isEmpty())
                w->setAccessibleName(plain(tip));
            else if (!name.isEmpty())
                w->setAccessibleName(name);
            continue;
        }
        if (name.isEmpty())
            continue;
        if (i + 1 < controls.size() && !flat.rowStarts.contains(i + 1))
            if (const QLabel* unit = captionOf(controls.at(i + 1)); unit && isUnit(unit))
                name += QLatin1Char(' ') + plain(unit->text());
        w->setAccessibleName(name);
        // A caption beside its box leads to it, as the reader's "labelled by" and Alt with its letter do.
        auto* label = const_cast<QLabel*>(rangeEnd ? rangeEnd : caption);
        if (label && !label->buddy() && label->parentWidget() == w->parentWidget())
            label->setBuddy(w);
    }
}

// A drop-down as a screen reader meets it: a combo box whose name is what names it and whose value
// is what it shows, with its list as its one child and the list's opening as its actions.
class DropDownFace final : public QAccessibleWidget
{
public:
    explicit DropDownFace(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return shown();
        const QString own = QAccessibleWidget::text(t);
        // Nothing names it: what it shows, as Qt's own says, is better than silence.
        return t == QAccessible::Name && own.isEmpty() ? shown() : own;
    }
    int childCount() const override { return box()->view() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && box()->view() ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && box()->view() && child->object() == box()->view() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The box one types in, where the drop-down has one.
        if (box()->isEditable() && box()->lineEdit()
            && QRect(box()->lineEdit()->mapToGlobal(QPoint(0, 0)), box()->lineEdit()->size()).contains(x, y))
            return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = box()->view() && box()->view()->isVisible();
        s.editable = box()->isEditable();
        return s;
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& action) override
    {
        if (action != showMenuAction() && action != pressAction())
            return;
        if (box()->view() && box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
    QString shown() const { return box()->isEditable() && box()->lineEdit() ? box()->lineEdit()->text() : box()->currentText(); }
};

QAccessibleInterface* dropDownFaces(const QString& className, QObject* object)
{
    if (className == QLatin1String("QComboBox") && object && object->isWidgetType())
        if (auto* box = qobject_cast<QComboBox*>(object))
            return new DropDownFace(box);
    return nullptr;
}

} // namespace

void NameDropDowns()
{
    // Asked after the toolkit's own, which would say the value as the name.
    static const bool installed = [] {
        QAccessible::installFactory(dropDownFaces);
        return true;
    }();
    Q_UNUSED(installed);
}

void NameControls(QWidget* window)
{
    NameDropDowns();
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* w : widgets)
        if (QLayout* layout = w->layout())
            nameLayout(layout);
    // A sign button outside any layout (a tool bar's) still says what it does.
    for (QWidget* w : widgets)
        if (isSignButton(w) && w->accessibleName().isEmpty() && !w->toolTip().isEmpty())
            w->setAccessibleName(plain(w->toolTip()));
    // The box of a drop-down one types in (a first name, an occupation) gets the focus and is read
    // on its own: it says the drop-down's name.
    for (QWidget* w : widgets)
        if (auto* box = qobject_cast<QComboBox*>(w);
            box && box->lineEdit() && box->lineEdit()->accessibleName().isEmpty() && !box->accessibleName().isEmpty())
            box->lineEdit()->setAccessibleName(box->accessibleName());
}
