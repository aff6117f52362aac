#pragma once
// The catalogues a filter is built from, over a fresh program folder with Greek number forms:
// the built-in dispositions (1 sale, 2 rent) and types (categories 1, 5, 8 with types 2-4, 6-7,
// 9-10), four levels of places (1 Ελλάδα › 5 Αττική › 12 Αθήνα › 40 Κολωνάκι, and 13 Πειραιάς
// under Αττική), and three partner agents.

#include "types/TypeFixture.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "filter/FilterState.h"

class FilterFixture : public TypeFixture
{
public:
    FilterFixture()
    {
        addPlace(1, u"Ελλάδα"_qs, 0, 0);
        addPlace(5, u"Αττική"_qs, 1, 1);
        addPlace(12, u"Αθήνα"_qs, 5, 2);
        addPlace(13, u"Πειραιάς"_qs, 5, 2);
        addPlace(40, u"Κολωνάκι"_qs, 12, 3);
        LocList().LoadLocations();
        ScopeList().LoadScopes();
        addCoworker(1, u"Παππάς"_qs, u"Γιώργος"_qs);
        addCoworker(2, u"Αλεξίου"_qs, u"Νίκος"_qs);
        addCoworker(3, u"Ζήσης"_qs, QVariant());
    }
    ~FilterFixture()
    {
        LocList().Clear();
        ScopeList().Clear();
    }

    static void addPlace(qint32 id, const QString& name, qint32 parent, int level)
    {
        dbMain->Execute(u"INSERT INTO locations (loc_id, loc_uid, loc_name, loc_parent, loc_type, loc_postaction) "
                        "VALUES (?, ?, ?, ?, ?, 1)"_qs,
                        {id, QString::number(id).rightJustified(32, u'0'), u"<GR>"_qs + name + u"</GR>"_qs, parent, level});
    }
    static void addCoworker(qint32 id, const QString& last, const QVariant& first)
    {
        dbUser->Execute(u"INSERT INTO coworkers (co_id, co_uid, co_lname, co_fname) VALUES (?, ?, ?, ?)"_qs,
                        {id, QString::number(id).rightJustified(32, u'0'), last, first});
    }
    // A stored value of a type field of an estate.
    static void addValue(qint32 fieldID, qint32 typeID, qint32 estateID, const QString& value)
    {
        dbMain->Execute(u"INSERT INTO type_values (field_id, type_id, estate_id, field_value) VALUES (?, ?, ?, ?)"_qs,
                        {fieldID, typeID, estateID, value});
    }
    // A criteria holder for a type with one criterion per (field id, kind, value).
    static TypeItemPtr holder(qint32 typeID, const QList<std::tuple<qint32, qint32, QVariant>>& criteria)
    {
        auto h = TypeItemPtr::create();
        h->ID = typeID;
        h->parentID = TypeList().List(u"ID"_qs + QString::number(typeID))->parentID;
        h->setTypeName(u"GR"_qs, TypeList().List(u"ID"_qs + QString::number(typeID))->TypeName(u"GR"_qs));
        for (const auto& [id, kind, value] : criteria) {
            auto c = TypeFieldPtr::create();
            c->ID = id;
            c->FieldType = kind;
            c->setCaption(u"GR"_qs, u"F"_qs + QString::number(id));
            c->Value = value;
            h->AddField(c);
        }
        return h;
    }
};
