/*
 * Keeps the borrowed controls in one vector in borrowing order and passes each call on to all of
 * them, or to those whose Key matches.
 */
#include "widgets/BorrowedControlList.h"

BorrowedControlList::~BorrowedControlList()
{
    Clear();
}

void BorrowedControlList::Add(const QString& Key, const QList<QObject*>& Controls)
{
    // Assign records the old state before the copy is stored, so the copy carries it.
    for (QObject* control : Controls) {
        BorrowedControl item;
        item.Assign(Key, control);
        m_items.push_back(item);
    }
}

void BorrowedControlList::Clear()
{
    // Erasing alone would restore nothing, so each item is terminated first.
    while (!m_items.empty()) {
        m_items.front().Terminate();
        m_items.erase(m_items.begin());
    }
}

void BorrowedControlList::SetEnabled(bool Value)
{
    for (BorrowedControl& item : m_items)
        item.setEnabled(Value);
}

bool BorrowedControlList::Enabled(const QString& Key) const
{
    // The scan runs to the end, so later matches overwrite earlier ones: true then false gives
    // false.
    bool value = false;
    for (const BorrowedControl& item : m_items)
        if (item.Key == Key)
            value = item.Enabled();
    return value;
}

void BorrowedControlList::setEnabled(const QString& Key, bool Value)
{
    for (BorrowedControl& item : m_items)
        if (item.Key == Key)
            item.setEnabled(Value);
}

bool BorrowedControlList::Visible(const QString& Key) const
{
    bool value = false;
    for (const BorrowedControl& item : m_items)
        if (item.Key == Key)
            value = item.Visible();
    return value;
}

void BorrowedControlList::setVisible(const QString& Key, bool Value)
{
    for (BorrowedControl& item : m_items)
        if (item.Key == Key)
            item.setVisible(Value);
}
