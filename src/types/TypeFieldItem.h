#pragma once
// One type-specific field of a property category or type, the kinds a field can have and the text
// forms in which the values of estates are stored.

#include "core/ChangeKinds.h"

#include <QLocale>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

// The database's data-type codes. The field editor offers every kind but FieldLong; the value
// forms also read the code 20 as FieldLong.
enum FieldKind : qint32 {
    FieldYesNo = 1,
    FieldLong = 4,
    FieldCurrency = 5,
    FieldSingle = 6,
    FieldDate = 8,
    FieldText = 10,
};
constexpr qint32 FieldLongAlias = 20;

// The kind's name in the field editor and the field list; "" for a kind the editor does not offer.
QString FieldKindLabel(qint32 kind);
// The words a yes/no default is stored as.
QString YesText();
QString NoText();

// A number typed or stored in the user's locale (a plain C-locale number is accepted as well).
std::optional<double> ParseFieldNumber(const QString& text);
// The stored text of a number of that kind, in the user's locale without grouping: a whole number
// for FieldLong, up to 4 decimals for currency, 7 significant digits for a single. Never an exponent.
QString FieldNumberText(double value, qint32 kind);
// The same under the given locale (grouping left out).
QString FieldNumberText(double value, qint32 kind, QLocale locale);
// The text of a value of that kind as type_values stores it, and as the list filter matches it:
// yes/no "-1" or "0", numbers as FieldNumberText; "" for Null.
QString StoredFieldText(qint32 kind, const QVariant& value);
// A stored value converted for a field whose kind changed; Null when it does not convert.
QVariant ConvertFieldValue(const QVariant& stored, qint32 newKind);

class TypeFieldItem
{
public:
    TypeFieldItem();

    QString UID;
    qint32 ID = 0;
    qint32 typeID = 0;
    QString CaptionTags;
    qint32 FieldType = FieldText;
    QVariant Value;
    bool IsStatic = false;
    bool WebField = true;
    bool PrintField = true;
    qint16 ViewOrder = 0;
    QString Tag;
    PostState PostAction = PostState::Add;
    QString LastUpdate;

    QString Key() const { return QStringLiteral("ID") + QString::number(ID); }
    QString Caption(const QString& LangKey = QStringLiteral("GR")) const;
    void setCaption(const QString& LangKey, const QString& New_Caption);
    // Whether the site may hold the field, so that removing it must be sent there: published as a
    // web field, or changed since it was sent.
    bool mayBeOnSite() const { return (WebField && PostAction == PostState::Published) || PostAction == PostState::Update; }

    // Writes the field, keeps its web state and removal queue right, stamps and journals it and its
    // type, and converts the stored values when the kind changed. One transaction covers both files.
    // This object takes what was written once it is committed; a refused write leaves it as it was.
    void dbUpdateField(const TypeFieldItem& changed);
    // Writes this object as it stands (a new field, or one the caller changed in place).
    void dbUpdateField() { dbUpdateField(*this); }
    // Deletes the field and its values in every estate, queues its web removal when it was ever
    // published, stamps and journals its type.
    void dbRemoveField();

private:
    void writeRow();
};

using TypeFieldPtr = QSharedPointer<TypeFieldItem>;

// A field's write stamps its type's row as changed and not yet sent, and tells this handler the
// type's id and the stamp, so that the type kept in memory takes it too. The catalogue, which keeps
// the types and through them their fields, sets it as it is made; a field does not reach up to it.
using TypeStampedHandler = std::function<void(qint32 typeID, qint64 stamp)>;
void SetTypeStampedHandler(TypeStampedHandler handler);
