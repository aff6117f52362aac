#pragma once
// The rows of the client list window: loads the clients that pass the window's filter and the user's
// rights, follows the change hub, sorts on a header click, finds and deletes.

#include "records/RecordList.h"
#include "core/ChangeKinds.h"

#include <QDate>

class ClientList : public RecordList
{
    Q_OBJECT
public:
    explicit ClientList(QObject* parent = nullptr);

    quint8 fltView = 0;        // 0 all, 1..5 the role of that ClientRoleFlags index + 1
    QDate fltDateStart;        // null: no start
    QDate fltDateTo;           // null: no end

    void Initialize(QTreeView* list);
    void Delete();
    void Find(const QString& srchName, const QString& srchAFM);
    qint32 SelectedID() const { return ItemID(); }

    // The WHERE text and its values for a load (tests read it).
    QString Condition(qint32 id, QVariantList& params) const;

protected:
    void LoadRows(qint32 id) override;
    void OnLeftPress() override;
    void OnRelease(Qt::MouseButton button, const QPoint& pos) override;
};
