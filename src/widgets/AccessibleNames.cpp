#include "widgets/AccessibleNames.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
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

// "€", "Δρχ", "%": a unit after a box, which tells it from the box before it.
bool isUnit(const QLabel* label)
{
    const QString text = plain(label->text());
    return !hasWord(text) || text.size() <= 3;
}

void flattenLayout(QLayout* layout, QList<QWidget*>& out, QList<int>& rowStarts);
void flatten(QLayoutItem* item, QList<QWidget*>& out, QList<int>& rowStarts);

// A widget's controls in the order a person reads them: by its layout where it has one (a client's
// box with its buttons), else in the order they were made.
void flattenWidget(QWidget* w, QList<QWidget*>& out, QList<int>& rowStarts)
{
    if (w->isWindow())
        return;
    if (isInput(w) || isSignButton(w) || captionOf(w)) {
        out << w;
        return;
    }
    if (QLayout* layout = w->layout()) {
        flattenLayout(layout, out, rowStarts);
        return;
    }
    for (QObject* child : w->children())
        if (auto* cw = qobject_cast<QWidget*>(child))
            flattenWidget(cw, out, rowStarts);
}

void flattenLayout(QLayout* layout, QList<QWidget*>& out, QList<int>& rowStarts)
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
                rowStarts << int(out.size());
            }
            flatten(item, out, rowStarts);
        }
        return;
    }
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        for (int row = 0; row < form->rowCount(); ++row) {
            rowStarts << int(out.size());
            for (auto role : {QFormLayout::LabelRole, QFormLayout::FieldRole, QFormLayout::SpanningRole})
                if (QLayoutItem* item = form->itemAt(row, role))
                    flatten(item, out, rowStarts);
        }
        return;
    }
    for (int i = 0; i < layout->count(); ++i)
        flatten(layout->itemAt(i), out, rowStarts);
}

void flatten(QLayoutItem* item, QList<QWidget*>& out, QList<int>& rowStarts)
{
    if (QWidget* w = item->widget())
        flattenWidget(w, out, rowStarts);
    else if (QLayout* inner = item->layout())
        flattenLayout(inner, out, rowStarts);
}

void nameLayout(QLayout* layout)
{
    QList<QWidget*> controls;
    QList<int> rowStarts;
    flattenLayout(layout, controls, rowStarts);
    const QLabel* caption = nullptr;
    for (int i = 0; i < controls.size(); ++i) {
        if (rowStarts.contains(i))
            caption = nullptr;
        QWidget* w = controls.at(i);
        if (const QLabel* label = captionOf(w)) {
            if (!isUnit(label) || !caption)
                caption = label;
            continue;
        }
        if (!w->accessibleName().isEmpty())
            continue;
        if (isSignButton(w)) {
            QString tip = w->toolTip();
            if (tip.isEmpty() && w->parentWidget())
                tip = w->parentWidget()->toolTip();
            // Without a tip, a box's tick (an optional date's) says the caption of its row.
            if (!tip.isEmpty())
                w->setAccessibleName(plain(tip));
            else if (caption)
                w->setAccessibleName(plain(caption->text()));
            continue;
        }
        if (!caption)
            continue;
        QString name = plain(caption->text());
        if (i + 1 < controls.size())
            if (const QLabel* unit = captionOf(controls.at(i + 1)); unit && isUnit(unit))
                name += QLatin1Char(' ') + plain(unit->text());
        w->setAccessibleName(name);
        // A caption beside its box leads to it, as the reader's "labelled by" and Alt with its letter do.
        auto* label = const_cast<QLabel*>(caption);
        if (!label->buddy() && label->parentWidget() == w->parentWidget())
            label->setBuddy(w);
    }
}

} // namespace

void NameControls(QWidget* window)
{
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* w : widgets)
        if (QLayout* layout = w->layout())
            nameLayout(layout);
    // A sign button outside any layout (a tool bar's) still says what it does.
    for (QWidget* w : widgets)
        if (isSignButton(w) && w->accessibleName().isEmpty() && !w->toolTip().isEmpty())
            w->setAccessibleName(plain(w->toolTip()));
}
