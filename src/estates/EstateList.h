#pragma once
// The rows of an estate list: the estates the user may see (all, or one owner's) that pass the
// window's filter, kept current through the change hub and the catalogues, sorted on a header click,
// found by code or address, deleted, printed and given to another user.

#include "parties/PartyList.h"

#include <QHash>
#include <QPointer>

class FilterPanel;
class Recordset;

// What a row keeps besides its texts: the ids its cells were made from and the euro price.
struct EstateRowTags
{
    qint32 owner = 0, type = 0, scope = 0, location = 0, user = 0;
    double euro = 0;
    qint32 isDone = 0;
    bool published = false;
};

class EstateListModel : public PartyListModel
{
    Q_OBJECT
public:
    EstateListModel(QStringList keys, QStringList captions, QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void setCaption(int column, const QString& caption);

    QHash<qint32, EstateRowTags> tags;

private:
    QStringList m_captionOverride;
};

class EstateList : public PartyList
{
    Q_OBJECT
public:
    explicit EstateList(QObject* parent = nullptr);

    qint32 OwnerID = 0;

    void Initialize(QTreeView* List, FilterPanel* Filter, qint32 ownerID);
    void Terminate();
    // The owner of the focused row; 0 without one.
    qint32 ClientID() const;
    bool ShowEuro() const { return m_showEuro; }
    void SetShowEuro(bool value);
    void SelectAll();
    void Find(const QString& Code, const QString& Address);
    void Delete();
    void PrintList(const QString& Title, const QString& HeadData);
    // Gives the selected estates to that user; only an administrator may.
    void SwitchUser(qint32 userID);

    int ColumnOf(const QString& key) const { return m_model->columnOf(key); }
    EstateListModel* estateModel() const { return m_estateModel; }
    // The query and its values for a load of all rows (0) or of one estate (tests read it).
    QString GetListSQL(qint32 ID, QVariantList& params) const;

    // The price texts in both currencies.
    static QString PriceText(double euro, bool showEuro);

protected:
    void LoadRows(qint32 id) override;
    void OnRelease(Qt::MouseButton button, const QPoint& pos) override;
    void OnClick() override { emit LeftClick(); }

private:
    void refreshCells(int column, const std::function<bool(const EstateRowTags&)>& match,
                      const std::function<QString(const EstateRowTags&)>& text);

    EstateListModel* m_estateModel;
    QPointer<FilterPanel> m_filter;
    bool m_showEuro = true;
};
