#include "widgets/NumericBox.h"

#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <cmath>
#include <limits>

namespace {
constexpr int Backspace = 8;

// The character a key types, as the old key-press event saw it: Ctrl with a letter is a control
// character (Ctrl+V is 22), so the filter can refuse it like any other character. 0: no character.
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
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    setPalette(p);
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
