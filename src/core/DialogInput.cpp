/*
 * Gives dialogs their keyboard and focus behaviour, mostly through event filters that see a key or
 * click before the control does and return true to swallow it. Filters and validator are children
 * of the widget they serve, so Qt deletes them with it. Qt asks the filter installed last first:
 * on a control both cover, call EnterRuns after EnterMovesFocus, else the focus filter takes Enter
 * and the action never runs.
 */
#include "core/DialogInput.h"

#include <QHBoxLayout>
#include <QPushButton>
#include "core/AppState.h"
#include "core/Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QValidator>
#include <limits>

namespace {

class EnterFilter : public QObject
{
public:
    EnterFilter(QObject* parent, const QStringList& except) : QObject(parent), m_except(except) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        settings().EnterPressed = false;
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        // The window and its controls share this filter, so watched may be a parent the key
        // travelled up to; the focused control is the one to act on.
        QWidget* target = QApplication::focusWidget();
        if (!target)
            target = qobject_cast<QWidget*>(watched);
        // An Enter the excepted box leaves unhandled travels up to its parent, where watched may
        // no longer match but the focus still does; hence both are tested.
        if (isExcepted(watched) || isExcepted(target))
            return false;
        if (PressFocusedButton(target))
            return true;
        settings().EnterPressed = true;
        if (target) {
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &tab);
        }
        // Swallowed even with no target to move from, so that this Enter cannot reach a default
        // button.
        return true;
    }

private:
    // The box itself, or a part of it such as a text box's viewport.
    bool isExcepted(const QObject* object) const
    {
        const auto named = [this](const QObject* o) { return o && !o->objectName().isEmpty() && m_except.contains(o->objectName()); };
        return object && (named(object) || named(object->parent()));
    }

    QStringList m_except;
};

class EnterAction : public QObject
{
public:
    EnterAction(QObject* parent, std::function<void()> action) : QObject(parent), m_action(std::move(action)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        m_action();
        return true;
    }

private:
    std::function<void()> m_action;
};

// Keys a control does not take travel up to its window, so the window alone sees every stray Esc.
class EscapeFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // QDialog rejects itself when it handles Esc, so the press has to stop here.
        return watched == parent() && event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    }
};

class ClickSelects : public QObject
{
public:
    ClickSelects(QWidget* label, QLineEdit* box) : QObject(label), m_box(box) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress || !m_box->isEnabled())
            return false;
        m_box->setFocus(Qt::MouseFocusReason);
        m_box->selectAll();
        return true;
    }

private:
    // Not owned: the box must live as long as its label can be clicked.
    QLineEdit* m_box;
};

class TypingLimit : public QValidator
{
public:
    TypingLimit(QLineEdit* edit, int maxLength) : QValidator(edit), m_max(maxLength), m_length(edit->text().size())
    {
        // The box already holds the changed text while it asks; the length before is kept here.
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { m_length = text.size(); });
    }

    State validate(QString& input, int&) const override
    {
        // With a limit of 50 and a stored text of 60, deleting one character gives 59, accepted as
        // no longer than 60; typing one more instead gives 61, refused. Once at 59, even 60 is
        // refused.
        return input.size() <= m_max || input.size() <= m_length ? Acceptable : Invalid;
    }

private:
    int m_max;
    qsizetype m_length;
};

} // namespace

bool PressFocusedButton(QWidget* focused)
{
    // A check box or an option keeps moving on: Enter there means "next field", as in a box.
    auto* button = qobject_cast<QAbstractButton*>(focused);
    // A null focus fails the cast too. False lets EnterFilter go on to its Tab, so Enter on a
    // disabled button still sends one.
    if (!button || qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button) || !button->isEnabled())
        return false;
    button->click();
    return true;
}

void EnterMovesFocus(QWidget* window, const QString& except)
{
    EnterMovesFocus(window, except.isEmpty() ? QStringList() : QStringList{except});
}

void EnterMovesFocus(QWidget* window, const QStringList& except)
{
    auto* filter = new EnterFilter(window, except);
    window->installEventFilter(filter);
    for (QWidget* child : window->findChildren<QWidget*>())
        child->installEventFilter(filter);
}

void EscapeKeepsOpen(QWidget* dialog)
{
    dialog->installEventFilter(new EscapeFilter(dialog));
}

void ClickSelectsBox(QWidget* label, QLineEdit* box)
{
    label->installEventFilter(new ClickSelects(label, box));
}

void TypeFirstIn(const QList<QLineEdit*>& boxes, QWidget* next)
{
    if (boxes.isEmpty())
        return;
    // For boxes A, B, C and next D this links A to B, then B to C; the step after adds C to D.
    for (qsizetype i = 1; i < boxes.size(); ++i)
        QWidget::setTabOrder(boxes.at(i - 1), boxes.at(i));
    if (next)
        QWidget::setTabOrder(boxes.last(), next);
    // With every box disabled the focus stays where it was.
    for (QLineEdit* box : boxes) {
        if (box->isEnabled()) {
            box->setFocus();
            box->selectAll();
            return;
        }
    }
}

void LimitTyping(QLineEdit* edit, int maxLength)
{
    edit->setValidator(new TypingLimit(edit, maxLength));
}

void HoldWholeTexts(QWidget* window)
{
    // Lifts a limit set earlier by setMaxLength as well; LimitTyping's works through a validator
    // and stays in force.
    for (QLineEdit* box : window->findChildren<QLineEdit*>())
        box->setMaxLength(std::numeric_limits<int>::max());
}

// The buttons belong to the dialog, the returned layout to nobody until the caller installs it.
// Neither button is connected here: that, and enabling OK, is left to the caller.
QHBoxLayout* OkCancelButtons(QWidget* dialog, QPushButton*& cmdOK, QPushButton*& cmdCancel)
{
    cmdOK = new QPushButton(QStringLiteral("&OK"), dialog);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setEnabled(false);
    cmdCancel = new QPushButton(QStringLiteral("&Ακύρωση"), dialog);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {cmdOK, cmdCancel}) {
        // Push buttons in a QDialog start as auto-default, and Enter in a box could then press
        // one.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    return buttons;
}

void EnterRuns(QWidget* control, std::function<void()> action)
{
    control->installEventFilter(new EnterAction(control, std::move(action)));
}
