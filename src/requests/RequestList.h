#pragma once
// The rows of a request list: every user's requests (all, or one client's) that pass the window's
// filter, kept current through the change hub and the catalogues, sorted on a header click, found
// by code, deleted and printed.

#include "records/TaggedList.h"

#include <array>

class FilterPanel;

// What a row keeps besides its texts: the ids its cells were made from and the euro price.
struct RequestRowTags
{
    double euro = 0;
    qint32 client = 0, scope = 0, user = 0;
    std::array<qint32, 3> types{}, locations{};
    bool isDone = false;   // completed; kept small, as every row has one
    bool published = false;

    QIcon Icon() const;
    QString PriceCell(bool showEuro) const;
    bool UsesType(qint32 id) const;
    QString TypeCell() const;
    bool UsesLocation(qint32 id) const;
    QString LocationCell() const;
};

using RequestListModel = TaggedListModel<RequestRowTags>;

class RequestList : public TaggedList<RequestRowTags>
{
    Q_OBJECT
public:
    explicit RequestList(QObject* parent = nullptr);

    // A client id above 0 lists that client's requests only, without the client column.
    void Initialize(QTreeView* List, FilterPanel* Filter, qint32 clientID);
    // The client of the focused row; 0 without one.
    qint32 ClientID() const;
    void Find(const QString& Code);
    void Delete();
    void PrintList(const QString& Title, const QString& HeadData);

    QString GetListSQL(qint32 ID, QVariantList& params) const override;

protected:
    void LoadRows(qint32 id) override;

private:
    qint32 m_clientID = 0;
};
