#pragma once
// The menu items and toolbar buttons a window borrows while it is open, grouped by key. Borrowing makes
// a control visible; Clear, or destroying the list, gives every control back the state it had before.

#include "widgets/BorrowedControl.h"

#include <QList>
#include <vector>

class BorrowedControlList
{
public:
    BorrowedControlList() = default;
    BorrowedControlList(const BorrowedControlList&) = delete;
    BorrowedControlList& operator=(const BorrowedControlList&) = delete;
    ~BorrowedControlList();

    void Add(const QString& Key, const QList<QObject*>& Controls);
    // Restores the controls in the order they were borrowed and empties the list.
    void Clear();
    int Count() const { return int(m_items.size()); }
    void SetEnabled(bool Value);

    // The state of the last control under the key; false for a key nobody registered.
    bool Enabled(const QString& Key) const;
    void setEnabled(const QString& Key, bool Value);
    bool Visible(const QString& Key) const;
    void setVisible(const QString& Key, bool Value);

private:
    std::vector<BorrowedControl> m_items;
};
