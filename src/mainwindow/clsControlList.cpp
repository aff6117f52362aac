/*
 * Keeps controls filed under text keys and reads or switches their enabled and visible state, key
 * by key or, for enabling, all at once.
 */
#include "mainwindow/clsControlList.h"

clsControlList::~clsControlList()
{
    Clear();
}

void clsControlList::Add(const QString& Key, const QList<QObject*>& Controls)
{
    // The controls of one call share the key, and a key may be added again, so a setter by key can
    // reach several items.
    for (QObject* control : Controls) {
        clsControl item;
        item.Assign(Key, control);
        item.setVisible(true);
        m_items.push_back(item);
    }
}

void clsControlList::Clear()
{
    while (!m_items.empty()) {
        m_items.front().Terminate();
        m_items.erase(m_items.begin());
    }
}

void clsControlList::SetEnabled(bool Value)
{
    for (clsControl& item : m_items)
        item.setEnabled(Value);
}

bool clsControlList::Enabled(const QString& Key) const
{
    bool value = false;
    // With several items under one key the one added last decides; a key without items gives
    // false.
    for (const clsControl& item : m_items)
        if (item.Key == Key)
            value = item.Enabled();
    return value;
}

void clsControlList::setEnabled(const QString& Key, bool Value)
{
    for (clsControl& item : m_items)
        if (item.Key == Key)
            item.setEnabled(Value);
}

bool clsControlList::Visible(const QString& Key) const
{
    bool value = false;
    for (const clsControl& item : m_items)
        if (item.Key == Key)
            value = item.Visible();
    return value;
}

void clsControlList::setVisible(const QString& Key, bool Value)
{
    for (clsControl& item : m_items)
        if (item.Key == Key)
            item.setVisible(Value);
}
