#pragma once
// What the client and partner-agent lists share: the bound list view, rows keyed by id, the focused
// and selected rows, the header sort and the events raised to the owning window.

#include "records/RecordListModel.h"
#include "core/ChangeKinds.h"
#include "widgets/WaitCursor.h"
#include "platform/engines/Database.h"

#include <QByteArrayView>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

#include <QTreeView>
#include <cstring>

class Database;

// Appends a UTF-8 text, with no string made in between.
void AppendUtf8(QString& to, QByteArrayView utf8);

// One row of a list's query as it is streamed: each column read from the engine's row when it is
// asked for, with no copy of the row in between.
class ListRow
{
public:
    explicit ListRow(const StreamedRow& row) : m_row(row) {}
    bool isNull(int c) const { return m_row.isNull(c); }
    // A whole number as NullToZero reads it (Null 0).
    qint64 integer(int c) const { return m_row.integer(c); }
    // A number; Null reads as 0.
    double real(int c) const { return m_row.real(c); }
    // The text; Null reads as "".
    QString text(int c) const;
    // The stored UTF-8 bytes of a text, valid until the next row.
    QByteArrayView bytes(int c) const { return m_row.bytes(c); }
    QVariant value(int c) const { return m_row.value(c); }
    // Appends the text of a column as it stands, with no string made in between.
    void appendText(int c, QString& to) const;
    // A stored date as ParseUserDate reads it, and its text as it stands in text: a load passes the
    // same string for every row, whose storage is used again.
    QDate date(int c, QString& text) const;

private:
    const StreamedRow& m_row;
};

// A key for a short stored text (up to 15 bytes: dates, codes) made without a string: a load makes
// the text or the date of such a value once and shares it. Longer texts have none.
using ShortTextKey = std::pair<quint64, quint64>;
inline std::optional<ShortTextKey> ShortText(QByteArrayView bytes)
{
    if (bytes.size() > 15)
        return std::nullopt;
    unsigned char b[16] = {};
    if (!bytes.isEmpty())
        std::memcpy(b, bytes.data(), size_t(bytes.size()));
    b[15] = uchar(bytes.size());
    ShortTextKey key;
    std::memcpy(&key.first, b, 8);
    std::memcpy(&key.second, b + 8, 8);
    return key;
}

// Where a loader puts the row it makes: a full load writes straight into the list's own storage.
class RowSink
{
public:
    // The texts of the new row, one per column, all empty.
    QString* add(qint32 id, QDate date);
    // A text that many rows show (a type, a place, a price), kept once by the list: the loader
    // makes it once and shows it in the rows through what this returns, in place of their cell.
    ListText share(const QString& text);
    void show(int column, ListText text);
    // Writes the row's own text of a column as the query gives it (UTF-8), with no string made
    // in between.
    void write(int column, QByteArrayView utf8);
    // Writes a text the loader composed (in storage it uses again for the next row).
    void write(int column, QStringView text);
    // The row's first column is Null in the query, not an empty text: a list that orders its rows
    // itself puts it first, as the query would.
    void markNull();
    // The slot of the row added on a full load; -1 on a one-row load, which places it afterwards.
    int slot() const { return m_model ? m_model->fillCount() - 1 : -1; }

private:
    friend class RecordList;
    RecordListModel* m_model = nullptr;
    RecordRow* m_one = nullptr;
    // A one-row load keeps its shared texts here, for every row its query gives (place 0 is the
    // empty text).
    QStringList* m_shared = nullptr;
    int m_columns = 0;
    bool m_added = false;
};

class RecordList : public QObject
{
    Q_OBJECT
public:
    RecordList(RecordListModel* model, int mailColumn, QObject* parent);
    ~RecordList() override;

    // Loads the rows, or the row of that id; one asked for while a load runs waits for its end.
    void Load(qint32 id);
    int ListCount() const { return m_model->rowCount(); }
    // The id at a 1-based position, or of the focused row without one; 0 when there is none.
    qint32 ItemID(std::optional<int> position = std::nullopt) const;
    bool Selected(int position) const;
    // The ids of the selected rows, in list order.
    QList<qint32> SelectedIds() const;
    QString SelectedMail() const;
    QString SelectedName() const;

    RecordListModel* model() const { return m_model; }
    QTreeView* view() const { return m_view; }
    void HeaderClick(int column);

    // The Greek name of a disposition; "" for one removed meanwhile (or none).
    static QString ScopeText(qint32 id);

signals:
    // Each carries the id of the focused row when it is raised (what ItemID() returns), 0 when no row
    // is focused, so the receiver need not ask the list back.
    void Changed(qint32 id);
    void DblClick(qint32 id);
    void LeftClick(qint32 id);
    void RightClick(qint32 id);
    // The focused row or the selection moved, by the mouse, the keyboard or the program: the row
    // commands follow it however it was chosen.
    void RowChanged(qint32 id);

protected:
    // Binds the list view, letting go of one bound before.
    void Bind(QTreeView* list);
    int FocusedRow() const;
    void SelectOnly(int row);
    void FocusRowAt(const QPoint& pos);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Reads the rows (all, or the one of that id) and shows them through ShowRows.
    virtual void LoadRows(qint32 id) = 0;
    // What a load made once for a key, made by make() the first time: many rows share their texts.
    template <class Cache, class Key, class Make>
    static auto Cached(Cache& cache, const Key& key, const Make& make)
    {
        auto it = cache.constFind(key);
        if (it == cache.cend())
            it = cache.insert(key, make());
        return *it;
    }

    // Reads the query's rows and shows each that make() puts into its sink and keeps (true): the row
    // of that id is put in place, without one all the rows are replaced, the old ones let go first,
    // the new ones arriving in the order given. Over 50 rows in the table a progress window follows
    // the reading.
    using MakeRow = std::function<bool(const ListRow&, RowSink&)>;
    void ShowRows(Database& db, const QString& sql, const QVariantList& params, const QString& table, qint32 id,
                  const QString& caption, const MakeRow& make, FillOrder order = FillOrder::FirstColumn);
    // Reads the query's rows into the list, replacing them all, without a progress window.
    void FillRows(Database& db, const QString& sql, const QVariantList& params, bool inNameOrder, const MakeRow& make);
    // A record added, changed or deleted by any window or station.
    void OnRecordChanged(qint32 id, ChangeAction action);
    // Focuses the first row whose text in that column starts with wanted (upper case).
    void FindText(int column, const QString& wanted);
    // Selects only the first row, in the list's order, whose text in that column holds the text
    // (trimmed, any case); nothing changes when none does.
    void FindContaining(int column, const QString& text);
    // Asks the question (Yes/No) and deletes the selected records from the last row up, each by
    // remove(id); the refusals it returns are shown together after refusedHead and a line feed.
    void DeleteSelected(const QString& question, const std::function<QString(qint32)>& remove,
                        const QString& refusedHead);
    // The print page of the listed records, in the list's order: each record's rows from
    // document(id) in one table after head, made under a progress window.
    QString ListDocument(const QString& head, const std::function<QString(qint32)>& document);
    // The mouse differs between the lists.
    virtual void OnLeftPress() {}
    virtual void OnClick() {}
    // By default a right click focuses the row under the mouse, reports the change and asks for the menu.
    virtual void OnRelease(Qt::MouseButton button, const QPoint& pos);

    RecordListModel* m_model;
    QPointer<QTreeView> m_view;

private:
    // What the filter watches, kept for comparison only: a view sends events while it is being
    // destroyed, when m_view may no longer be read.
    const QObject* m_watchedView = nullptr;
    const QObject* m_watchedViewport = nullptr;
    int m_mailColumn;
    bool m_loading = false;
    QString m_readFile;   // the database file the load reads, for its message when it fails
    bool m_pendingFull = false;
    QList<qint32> m_pendingIds;
    QList<qint32> m_pendingDeletes;
};
