#pragma once
// The advertisement of one estate or request: its title and text in every installed language, the
// keyword template of an estate's Greek text and its web-publishing state. The owning estate or
// request record creates it, loads it with itself and saves it after its own row.

#include "core/ChangeKinds.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

// The day an advertisement was last published, as the user and partners read it: "dd/mm/yyyy".
QString LastPostText(const QVariant& stored);

class Advert : public QObject
{
    Q_OBJECT
public:
    enum : qint32 { EstateAdvert = 9, RequestAdvert = 11 };

    explicit Advert(QObject* parent = nullptr);

    qint32 ID = 0;
    QString AdvTitle;        // every language's title as one language-tagged text (estates only)
    QString AdvText;         // every language's text as one language-tagged text
    QString Template;        // the keyword template of the Greek text (estates only)
    PostState PostAction = PostState::None;   // None, Add, Update or Published
    QString LastPost;        // "dd/MM/yyyy" of the last publication; "" when never published
    QString tplName;         // the named template Load gave a new owner
    bool tplDefault = false;
    qint32 ClassType = 0;    // 9 estate, anything else a request
    bool SyncMode = false;

    // itmID 0 keeps the current owner; itmType 0 keeps the current kind. A new owner (ID 0) starts
    // from the default named template.
    void Load(qint32 itmID, qint32 itmType);
    // Writes the row when something changed since the last load or save; ownerAdded: the owner was
    // added in the transaction open, so no row of his can be there yet.
    void Save(qint32 itmID, bool ownerAdded = false);
    bool IsDirty() const;

    QString Text(const QString& LangKey) const;
    void SetText(const QString& LangKey, const QString& text);
    QString Title(const QString& LangKey) const;
    void SetTitle(const QString& LangKey, const QString& title);

    // A stored estate advertisement's text in one language, without loading the record; "" when none.
    static QString EstateText(qint32 estID, const QString& LangKey);

signals:
    void Changed();

private:
    bool isEstate() const { return ClassType == EstateAdvert; }
    QString selectSql() const;
    QStringList Snapshot() const;
    void setTagged(QString& tagged, const QString& LangKey, const QString& text);

    QStringList m_snapshot;
};
