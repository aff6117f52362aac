#pragma once
// A property category (parentID 0) or type (parentID its category), with the fields it defines
// itself. A category's fields apply to every type under it; the record does not merge the two.

#include "types/TypeFieldItem.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <stdexcept>

// A received record that must not be applied (a malformed uid): reported once and then consumed,
// unlike a database error, which keeps the record for another try.
class RefusedRecord : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TypeItem : public QObject
{
    Q_OBJECT

public:
    TypeItem();

    QString UID;
    qint32 ID = 0;
    QString NameTags;
    qint32 parentID = 0;
    bool IsStatic = false;
    PostState PostAction = PostState::None;
    qint64 LastUpdate = 0;
    qint16 Order = 0;

    QString Key() const { return QStringLiteral("ID") + QString::number(ID); }
    QString TypeName(const QString& LangKey = QStringLiteral("GR")) const;
    void setTypeName(const QString& LangKey, const QString& name);

    // The record's own row without its fields: what an editor changes before the catalogue stores it.
    QSharedPointer<TypeItem> CopyRow() const;
    // Empties the fields and puts the item back to a new one's values; LastUpdate stays.
    void Clear();
    // Estates of this item and of every type under it.
    qint32 dbCountEstates() const;
    // Requests naming this item, then those naming each type under it: a request naming both a
    // category and one of its types counts twice, which is harmless for the "in use" test.
    qint32 dbCountRequests() const;

    void LoadTypeFields();
    // Memory only; the caller stored the field. A key already held raises std::invalid_argument.
    void AddField(const TypeFieldPtr& fldItem);
    void RemoveField(const QString& Key);
    int FieldCount() const { return int(m_fields.size()); }
    void ClearFields();
    void SortFields();
    // A 1-based position or a key; a miss gives a new field that is not added.
    TypeFieldPtr Fields(int position) const;
    TypeFieldPtr Fields(const QString& key) const;

    // Applies the "fields" element of a type received from partners, then asks about the local
    // fields the partner no longer has (after the received ones are committed), then reloads.
    void SyncUpdate(const QString& objData);

    // The two halves of SyncUpdate; the catalogue runs the first inside its own transaction.
    void ApplyReceivedFields(const QString& objData);
    void RemoveFieldsNotReceived(const QString& objData);

signals:
    void FieldsChanged(qint32 ID);

private:
    QList<TypeFieldPtr> m_fields;
};

using TypeItemPtr = QSharedPointer<TypeItem>;
