/*
 * Pairs a check box with a date box so that "no date" can be entered: unticked means an invalid
 * QDate. User changes in either part and calls to setDate come out as one dateChanged signal. The
 * m_setting flag silences both inner handlers while setDate works.
 */
#include "widgets/OptionalDateEdit.h"
#include "platform/desktop/ReadableColours.h"
#include "platform/desktop/AppServices.h"
#include "platform/basics/Dates.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>

OptionalDateEdit::OptionalDateEdit(QWidget* parent) : QWidget(parent), m_check(new QCheckBox), m_edit(new QDateEdit)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(m_check);
    row->addWidget(m_edit, 1);
    m_edit->setCalendarPopup(true);
    KeepCalendarReadable(m_edit->calendarWidget());
    m_edit->setDisplayFormat(ShortDateFormat());
    m_edit->setDate(Today());
    m_edit->setEnabled(false);
    setFocusProxy(m_edit);

    connect(m_check, &QCheckBox::toggled, this, [this](bool on) {
        m_edit->setEnabled(on);
        if (m_setting)
            return;
        if (on) {
            // The box is already ticked here, so the inner handler would emit too; blocking it
            // leaves the single signal below.
            const QSignalBlocker quiet(m_edit);
            m_edit->setDate(Today());
            m_edit->setFocus();
        }
        emit dateChanged(date());
    });
    connect(m_edit, &QDateEdit::dateChanged, this, [this] {
        if (!m_setting && !isEmpty())
            emit dateChanged(date());
    });
}

QDate OptionalDateEdit::date() const
{
    return isEmpty() ? QDate() : m_edit->date();
}

bool OptionalDateEdit::isEmpty() const
{
    return !m_check->isChecked();
}

void OptionalDateEdit::setDate(const QDate& date)
{
    // Compared afterwards, so setting the same date again, or clearing an empty box, emits
    // nothing.
    const QDate before = this->date();
    m_setting = true;
    m_check->setChecked(date.isValid());
    m_edit->setDate(date.isValid() ? date : Today());
    m_setting = false;
    if (before != this->date())
        emit dateChanged(this->date());
}
