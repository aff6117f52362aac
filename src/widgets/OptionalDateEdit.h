#pragma once
// A date that may be left empty: a check box beside a date box. Unchecked means "no date" and greys
// the box; taking it up shows today. Filters, the history and the diary share it.

#include <QDate>
#include <QWidget>

class QCheckBox;
class QDateEdit;

class OptionalDateEdit : public QWidget
{
    Q_OBJECT
public:
    explicit OptionalDateEdit(QWidget* parent = nullptr);

    // A null QDate when the box is empty.
    QDate date() const;
    // A null or invalid date empties the box.
    void setDate(const QDate& date);
    bool isEmpty() const;

    QCheckBox* checkBox() const { return m_check; }
    QDateEdit* dateEdit() const { return m_edit; }

signals:
    // Fires on every change of the shown value, empty included (a null QDate).
    void dateChanged(const QDate& date);

private:
    QCheckBox* m_check;
    QDateEdit* m_edit;
    bool m_setting = false;
};
