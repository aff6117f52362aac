#pragma once
// The rows of a request list: every user's requests (all, or one client's) that pass the window's
// filter, kept current through the change hub and the catalogues, sorted on a header click, found
// by code, deleted and printed.

#include "parties/PartyList.h"

#include <QHash>
#include <QPointer>
#include <array>

class FilterPanel;

// What a row keeps besides its texts: the ids its cells were made from and the euro price.
struct RequestRowTags
{
    qint32 client = 0, scope = 0, user = 0;
    std::array<qint32, 3> types{}, locations{};
    double euro = 0;
    qint32 isDone = 0;
    bool published = false;
};

class RequestListModel : public PartyListModel
{
    Q_OBJECT
public:
    RequestListModel(QStringList keys, QStringList captions, QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void setCaption(int column, const QString& caption);

    QHash<qint32, RequestRowTags> tags;

private:
    QStringList m_captionOverride;
};

class RequestList : public PartyList
{
    Q_OBJECT
public:
    explicit RequestList(QObject* parent = nullptr);

    // A client id above 0 lists that client's requests only, without the client column.
    void Initialize(QTreeView* List, FilterPanel* Filter, qint32 clientID);
    void Terminate();
    // The client of the focused row; 0 without one.
    qint32 ClientID() const;
    bool ShowEuro() const { return m_showEuro; }
    void SetShowEuro(bool value);
    void Find(const QString& Code);
    void Delete();
    void PrintList(const QString& Title, const QString& HeadData);

    int ColumnOf(const QString& key) const { return m_model->columnOf(key); }
    RequestListModel* requestModel() const { return m_requestModel; }
    // The query and its values for a load of all rows (0) or of one request (tests read it).
    QString GetListSQL(qint32 ID, QVariantList& params) const;

protected:
    void LoadRows(qint32 id) override;
    void OnRelease(Qt::MouseButton button, const QPoint& pos) override;
    void OnClick() override { emit LeftClick(); }

private:
    void disconnectSources();
    void refreshCells(int column, const std::function<bool(const RequestRowTags&)>& match,
                      const std::function<QString(const RequestRowTags&)>& text);

    RequestListModel* m_requestModel;
    QPointer<FilterPanel> m_filter;
    qint32 m_clientID = 0;
    bool m_showEuro = true;
};
