#pragma once
// The box through which every window enters a number. Only digits and one decimal symbol can be
// typed; either "." or "," types the user's decimal symbol. Currency amounts show two decimals
// whenever the box gains or loses the focus.
//
// Entering a box that holds zero selects its text, so what is typed replaces it. Select all, copy,
// cut and paste work from the keys and the context menu; a paste keeps only what makes a number of
// the box's kind ("320.000,50 €" gives 320000,50) and a paste that makes none leaves the box as it was.
//
// Events reach the host as signals in the order KeyDown, KeyPress, Change, KeyUp. Key codes are Qt's;
// KeyAscii is the character typed. A host may change the by-reference arguments: 0 swallows the key.

#include <QLineEdit>
#include <QVariant>

class NumericBox : public QLineEdit
{
    Q_OBJECT
public:
    enum : int { WholeNumber = 0, DecimalNumber = 1, Currency = 2 };

    explicit NumericBox(QWidget* parent = nullptr);

    QVariant Number() const;
    void setNumber(const QVariant& value);

    int FieldType() const { return m_fieldType; }
    void setFieldType(int type) { m_fieldType = type; }
    void setNullOnZero(bool on) { m_nullOnZero = on; }
    bool ThousandSep() const { return m_thousandSep; }
    void setThousandSep(bool on) { m_thousandSep = on; }
    QColor BackColor() const;
    void setBackColor(const QColor& color);

    QString CurFormat(double value) const;
    // The pasted text as the box would take it: digits and at most one decimal symbol, or "" when
    // it makes no number of the box's kind.
    QString PastedNumber(const QString& pasted) const;
    void PasteNumber();

signals:
    void Click();
    void Change();
    void KeyPress(int& KeyAscii);
    void KeyDown(int& KeyCode, int& Shift);
    void KeyUp(int& KeyCode, int& Shift);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int filterKey(int keyAscii) const;
    void formatCurrency();
    bool holdsZero() const;

    QChar m_decimal;
    QChar m_otherSeparator;
    int m_fieldType = WholeNumber;
    bool m_nullOnZero = false;
    bool m_thousandSep = false;
    bool m_selectOnRelease = false;
};
