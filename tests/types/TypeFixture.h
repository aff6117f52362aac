/*
 * Gives a test a known starting state and takes it down afterwards: the constructor swaps the
 * process-wide locale, language codes, clock and hooks for fixed ones, loads the type list, and
 * then begins to record its events. Hooks and signal write to the same string list, so a test can
 * compare their order with each other. addType stores through the catalogue's own call and so
 * leaves entries too; a test that cares about later ones clears the log first.
 */
#pragma once
// A program folder with fresh databases, Greek number forms, two installed languages, a fixed
// clock and one ordered log of the notices, journal entries and catalogue events.

#include "core/Databases.h"
#include "core/ElementStrings.h"
#include "platform/desktop/AppServices.h"
#include "support/TestFolder.h"
#include "types/TypeServices.h"
#include "types/TypeCatalogue.h"

#include <QLocale>
#include <QObject>
#include <QStringList>

class TypeFixture
{
public:
    // The fixed clock's 5 March 2024, 10:20, as two digits each of year, month, day, hour and
    // minute: 24 03 05 10 20.
    static constexpr qint64 Stamp = 2403051020;

    explicit TypeFixture(QStringList codes = {QStringLiteral("GR"), QStringLiteral("UK")})
    {
        QLocale::setDefault(QLocale(QLocale::Greek, QLocale::Greece));
        m_oldCodes = SetLanguageCodesSource([codes] { return codes; });
        m_oldClock = SetClock([] { return QDateTime(QDate(2024, 3, 5), QTime(10, 20)); });
        TypeHooks hooks;
        hooks.notifyChange = [this](ObjectKind kind, qint32 id, ChangeAction action) {
            log << QStringLiteral("Notify %1 %2 %3").arg(int(kind)).arg(id).arg(int(action));
        };
        // Here the id comes before the kind, the reverse of the Notify line: "Log 7 2 2" is id 7,
        // kind 2, action 2.
        hooks.logLanChange = [this](qint32 id, ObjectKind kind, ChangeAction action) {
            log << QStringLiteral("Log %1 %2 %3").arg(id).arg(int(kind)).arg(int(action));
        };
        // Reads the member at each call, so a test may change lanClient after construction.
        hooks.isLanClient = [this] { return lanClient; };
        hooks.languages = [codes] {
            QList<TypeServices::Language> result;
            for (const QString& c : codes)
                result.append({c, c == QStringLiteral("GR") ? QStringLiteral("Ελληνικά") : QStringLiteral("English"),
                               QStringLiteral("Arial")});
            return result;
        };
        hooks.latinName = [](const QString& text) { return QStringLiteral("latin:") + text; };
        m_oldHooks = TypeHooks::Get();
        TypeHooks::Get() = hooks;
        TypeList().LoadTypes();
        m_connection = QObject::connect(&TypeList(), &TypeCatalogue::Changed, [this](qint32 id, ChangeAction action) {
            log << QStringLiteral("Changed %1 %2").arg(id).arg(int(action));
        });
    }

    ~TypeFixture()
    {
        // Goes first: the handler writes to this object's log, and the type list outlives the
        // fixture.
        QObject::disconnect(m_connection);
        TypeList().Clear();
        TypeHooks::Get() = m_oldHooks;
        SetClock(m_oldClock);
        SetLanguageCodesSource(m_oldCodes);
        QLocale::setDefault(QLocale::c());
    }

    // A stored item; parent 0 makes a category.
    TypeItemPtr addType(const QString& greek, qint32 parent = 0, qint32 postAction = 1)
    {
        auto item = TypeItemPtr::create();
        item->NameTags = MakeXMLElement(QStringLiteral("GR"), greek);
        item->parentID = parent;
        TypeList().UpdateType(item);
        // A newly stored item ends in state 1 whatever it was given, so another state is written
        // afterwards, to the row and to the object alike.
        if (postAction != 1) {
            dbMain->Execute(QStringLiteral("UPDATE types SET type_postaction=? WHERE type_id=?"), {postAction, item->ID});
            item->PostAction = PostStateOf(postAction);
        }
        return item;
    }

    // A stored field of the item, added to its collection.
    TypeFieldPtr addField(const TypeItemPtr& owner, const QString& greek, qint32 kind = FieldText, bool web = true)
    {
        auto field = TypeFieldPtr::create();
        field->typeID = owner->ID;
        field->setCaption(QStringLiteral("GR"), greek);
        field->FieldType = kind;
        field->WebField = web;
        // Counts from 0 in the order of adding: the owner's first field gets 0, its fourth 3.
        field->ViewOrder = qint16(owner->FieldCount());
        field->dbUpdateField();
        owner->AddField(field);
        return field;
    }

    QVariant value(const QString& sql, const QVariantList& params = {}) { return dbMain->Scalar(sql, params); }
    QVariant userValue(const QString& sql, const QVariantList& params = {}) { return dbUser->Scalar(sql, params); }

    // As a member it is built before the constructor's body loads the types, and destroyed after
    // the destructor's body has cleared them.
    TestFolder folder;
    QStringList log;
    bool lanClient = false;

private:
    LanguageCodesSource m_oldCodes;
    ClockSource m_oldClock;
    TypeHooks m_oldHooks;
    QMetaObject::Connection m_connection;
};
