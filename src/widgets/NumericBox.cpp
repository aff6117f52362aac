#include "widgets/NumericBox.h"
#include "platform/desktop/ReadableColours.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <memory>
#include <cmath>
#include <limits>

namespace {
constexpr int Backspace = 8;

// The character a key types, as the old key-press event saw it: Ctrl with a letter is a control
// character (Ctrl+B is 2), so the filter can refuse it like any other character. 0: no character.
int keyAscii(const QKeyEvent* event)
{
    const int key = event->key();
    if ((event->modifiers() & Qt::ControlModifier) && !(event->modifiers() & Qt::AltModifier)
        && key >= Qt::Key_A && key <= Qt::Key_Z)
        return key - Qt::Key_A + 1;
    if (key == Qt::Key_Backspace)
        return Backspace;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return 13;
    if (key == Qt::Key_Escape)
        return 27;
    const QString text = event->text();
    return text.isEmpty() ? 0 : text.at(0).unicode();
}
}

NumericBox::NumericBox(QWidget* parent) : QLineEdit(parent)
{
    // The decimal symbol is read once: a box follows the locale it was created under.
    const QString decimal = QLocale().decimalPoint();
    m_decimal = decimal.isEmpty() ? QChar(u',') : decimal.at(0);
    m_otherSeparator = m_decimal == u',' ? QChar(u'.') : QChar(u',');
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(this, &QLineEdit::textChanged, this, &NumericBox::Change);
}

QString NumericBox::CurFormat(double value) const
{
    QLocale locale;
    locale.setNumberOptions(m_thousandSep ? QLocale::DefaultNumberOptions : QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', 2);
}

QColor NumericBox::BackColor() const
{
    return palette().color(QPalette::Base);
}

void NumericBox::setBackColor(const QColor& color)
{
    // Its text kept readable on the colour, whatever the theme's text.
    SetBoxBackground(this, color);
}

int NumericBox::filterKey(int ascii) const
{
    if (ascii == Backspace)
        return ascii;
    if ((ascii == m_decimal.unicode() || ascii == m_otherSeparator.unicode()) && m_fieldType != WholeNumber) {
        if (text().isEmpty() || text().contains(m_decimal))
            return 0;
        return m_decimal.unicode();
    }
    return ascii >= '0' && ascii <= '9' ? ascii : 0;
}

void NumericBox::keyPressEvent(QKeyEvent* event)
{
    int keyCode = event->key();
    int shift = int(event->modifiers());
    emit KeyDown(keyCode, shift);
    if (keyCode == 0) {
        event->accept();
        return;
    }
    // The editing keys act before the character filter, which would refuse them as control characters.
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        if (!isReadOnly())
            cut();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        PasteNumber();
        event->accept();
        return;
    }
    const int typed = keyAscii(event);
    if (typed == 0) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    int ascii = filterKey(typed);
    emit KeyPress(ascii);
    if (ascii == 0) {
        // A refused Enter or Escape still reaches the dialog, for its default and cancel buttons.
        if (typed == 13 || typed == 27)
            event->ignore();
        else
            event->accept();
    } else if (ascii == typed)
        QLineEdit::keyPressEvent(event);
    else if (ascii == Backspace)
        backspace();
    else
        insert(QString(QChar(ascii)));
}

void NumericBox::keyReleaseEvent(QKeyEvent* event)
{
    int keyCode = event->key();
    int shift = int(event->modifiers());
    emit KeyUp(keyCode, shift);
    QLineEdit::keyReleaseEvent(event);
}

void NumericBox::mouseReleaseEvent(QMouseEvent* event)
{
    QLineEdit::mouseReleaseEvent(event);
    // The click that brought the focus placed the cursor; a zero is still to be typed over.
    if (m_selectOnRelease) {
        m_selectOnRelease = false;
        if (!hasSelectedText() && holdsZero())
            selectAll();
    }
    if (rect().contains(event->position().toPoint()))
        emit Click();
}

void NumericBox::formatCurrency()
{
    bool ok = false;
    const double value = QLocale().toDouble(text(), &ok);
    if (ok)
        setText(CurFormat(value));
}

void NumericBox::focusInEvent(QFocusEvent* event)
{
    if (m_fieldType == Currency)
        formatCurrency();
    QLineEdit::focusInEvent(event);
    if (holdsZero()) {
        selectAll();
        m_selectOnRelease = event->reason() == Qt::MouseFocusReason;
    }
}

bool NumericBox::holdsZero() const
{
    QString plain = text();
    plain.remove(m_otherSeparator);
    bool ok = false;
    return !plain.isEmpty() && QLocale().toDouble(plain, &ok) == 0 && ok;
}

QString NumericBox::PastedNumber(const QString& pasted) const
{
    QString kept;
    for (const QChar c : pasted)
        if ((c >= u'0' && c <= u'9') || c == u'.' || c == u',')
            kept += c;
    while (!kept.isEmpty() && !kept.front().isDigit())
        kept.remove(0, 1);
    while (!kept.isEmpty() && !kept.back().isDigit())
        kept.chop(1);
    if (kept.isEmpty())
        return {};
    // The decimal symbol: the later of two different separators; a separator that repeats groups
    // digits; a lone one is decimal unless it is the grouping kind followed by three digits.
    qsizetype decimalAt = -1;
    const qsizetype dot = kept.lastIndexOf(u'.'), comma = kept.lastIndexOf(u',');
    if (dot >= 0 && comma >= 0)
        decimalAt = qMax(dot, comma);
    else if (const qsizetype at = qMax(dot, comma); at >= 0 && kept.count(kept.at(at)) == 1) {
        const bool grouping = kept.at(at) == m_otherSeparator && kept.size() - at - 1 == 3;
        if (!grouping)
            decimalAt = at;
    }
    QString whole = decimalAt < 0 ? kept : kept.left(decimalAt);
    QString fraction = decimalAt < 0 ? QString() : kept.mid(decimalAt + 1);
    whole.remove(u'.').remove(u',');
    if (fraction.contains(u'.') || fraction.contains(u','))
        return {};
    if (m_fieldType == WholeNumber) {
        // A whole-number box takes 85,00 as 85, but never drops a real fraction.
        if (fraction.count(u'0') != fraction.size())
            return {};
        fraction.clear();
    }
    return fraction.isEmpty() ? whole : whole + m_decimal + fraction;
}

void NumericBox::PasteNumber()
{
    if (isReadOnly())
        return;
    const QString number = PastedNumber(QGuiApplication::clipboard()->text());
    if (number.isEmpty())
        return;
    // The whole text after the paste must still be one number the box could have been typed into.
    const int from = hasSelectedText() ? selectionStart() : cursorPosition();
    const int to = hasSelectedText() ? selectionEnd() : cursorPosition();
    const QString after = text().left(from) + number + text().mid(to);
    if (after.count(m_decimal) > 1 || after.startsWith(m_decimal))
        return;
    insert(number);
}

void NumericBox::contextMenuEvent(QContextMenuEvent* event)
{
    // The standard menu's paste is the entry that shows the paste key; its text is translated.
    std::unique_ptr<QMenu> menu(createStandardContextMenu());
    const QString pasteKey = u'\t' + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    for (QAction* action : menu->actions())
        if (action->text().endsWith(pasteKey)) {
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, &NumericBox::PasteNumber);
        }
    menu->exec(event->globalPos());
}

void NumericBox::focusOutEvent(QFocusEvent* event)
{
    if (text().startsWith(m_decimal))
        setText(u'0' + text());
    if (m_fieldType == Currency)
        formatCurrency();
    QLineEdit::focusOutEvent(event);
}

QVariant NumericBox::Number() const
{
    QString plain = text();
    plain.remove(m_otherSeparator);
    if (plain.isEmpty())
        plain = QStringLiteral("0");
    bool ok = false;
    const double value = QLocale().toDouble(plain, &ok);
    if (!ok || !std::isfinite(value))
        return 0;
    if (value == 0)
        return m_nullOnZero ? QVariant() : QVariant(0);
    switch (m_fieldType) {
    case WholeNumber: {
        const double whole = std::nearbyint(value);
        if (whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max())
            return 0;
        return int(whole);
    }
    case DecimalNumber:
        return value;
    case Currency:
        return std::nearbyint(value * 10000.0) / 10000.0;
    default:
        return {};
    }
}

void NumericBox::setNumber(const QVariant& value)
{
    const double number = value.isNull() ? 0.0 : value.toDouble();
    if (number == 0 && m_nullOnZero) {
        setText(QString());
        return;
    }
    switch (m_fieldType) {
    case Currency:
        setText(CurFormat(number));
        break;
    case WholeNumber:
        setText(QLocale::c().toString(std::nearbyint(number), 'f', 0));
        break;
    default: {
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        setText(locale.toString(number, 'f', QLocale::FloatingPointShortest));
        break;
    }
    }
}
