#pragma once
// The rows of an estate list: the estates the user may see (all, or one owner's) that pass the
// window's filter, kept current through the change hub and the catalogues, sorted on a header click,
// found by code or address, deleted, printed and given to another user.

#include "records/TaggedList.h"

class FilterPanel;

// What a row keeps besides its texts: the ids its cells were made from and the euro price.
struct EstateRowTags
{
    double euro = 0;
    qint32 owner = 0, type = 0, scope = 0, location = 0, user = 0;
    qint8 isDone = 0;   // 0 open, 1 completed by the agency, 2 by the owner; kept small, as every row has one
    bool published = false;

    QIcon Icon() const;
    QString PriceCell(bool showEuro) const;
    bool UsesType(qint32 id) const { return type == id; }
    QString TypeCell() const;
    // A place is used by the estates in it and in the places below it.
    bool UsesLocation(qint32 id) const;
    QString LocationCell() const;
};

using EstateListModel = TaggedListModel<EstateRowTags>;

// Whose estates a list holds: those the logged-in user may see, or the whole office's, for the
// office's own scripts, which run with no user (every user's, hidden owners' too, with the user column).
enum class EstateListScope { UserView, Office };

class EstateList : public TaggedList<EstateRowTags>
{
    Q_OBJECT
public:
    explicit EstateList(QObject* parent = nullptr);
    explicit EstateList(EstateListScope scope, QObject* parent = nullptr);

    qint32 OwnerID = 0;

    void Initialize(QTreeView* List, FilterPanel* Filter, qint32 ownerID);
    // The owner of the focused row; 0 without one.
    qint32 ClientID() const;
    void SelectAll();
    void Find(const QString& Code, const QString& Address);
    void Delete();
    void PrintList(const QString& Title, const QString& HeadData);
    // Gives the selected estates to that user; only an administrator may.
    void SwitchUser(qint32 userID);

    QString GetListSQL(qint32 ID, QVariantList& params) const override;
    QString FirstColumnOrder() const override;

    // The price texts in both currencies.
    static QString PriceText(double euro, bool showEuro);

protected:
    void LoadRows(qint32 id) override;

private:
    EstateListScope m_scope = EstateListScope::UserView;
};
