#pragma once
// The rows of the partner-agent list window: every partner agent, lawyer and notary, kept current
// through the change hub.

#include "records/RecordList.h"
#include "core/ChangeKinds.h"

class CoworkerList : public RecordList
{
    Q_OBJECT
public:
    explicit CoworkerList(QObject* parent = nullptr);

    void Initialize(QTreeView* list);
    void Delete();
    void Find(const QString& coName);
    // Estates whose partner agent is that id; lawyers and notaries are not counted.
    static int CountEstates(qint32 id);

protected:
    void LoadRows(qint32 id) override;
    void OnClick() override { emit LeftClick(ItemID()); }
};
