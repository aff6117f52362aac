#pragma once
// A program folder with fresh databases, the agency's web site on the loopback, the web settings
// pointing at it, a fixed clock and scripted message boxes, for the publishing tests.

#include "catalogues/LanguageCatalogue.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/Databases.h"
#include "core/ElementStrings.h"
#include "core/Settings.h"
#include "core/User.h"
#include "images/ImageFiles.h"
#include "platform/desktop/AppServices.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"
#include "types/TypeCatalogue.h"
#include "webpublish/PublishList.h"

#include <QDir>
#include <QNetworkProxy>

struct WebFixture
{
    TestFolder folder;
    ScriptedMessages messages;
    LoopbackHttpServer site;

    WebFixture()
    {
        site.ServePublishing();
        UseSite(site.port(), folder.path());
    }

    // The web settings pointing at the site on that port, the photos in the program folder, the
    // fixed clock and the catalogues loaded: also for a second process on the same folder.
    static void UseSite(quint16 port, const QString& programFolder)
    {
        // The system's proxy settings must never route the loopback elsewhere.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        settings().WebServer = QStringLiteral("127.0.0.1:%1").arg(port);
        settings().WebPort = 0;
        settings().WebUserName = QStringLiteral("office");
        settings().WebPassword = QStringLiteral("s3cret+pass");
        settings().UseProxy = 0;
        settings().PhotosFolder = programFolder + QStringLiteral("PHOTOS/");
        CurrentUser.CanPublish = true;
        SetClock([] { return QDateTime(QDate(2026, 3, 4), QTime(10, 30, 15)); });
        LangList().InitLanguages();
        ScopeList().LoadScopes();
        LocList().LoadLocations();
        TypeList().LoadTypes();
    }
    ~WebFixture()
    {
        ScopeList().Clear();
        LocList().Clear();
        TypeList().Clear();
        SetClock({});
    }

    static constexpr qint64 Stamp = 2603041030;

    // An estate with its advertisement (Greek text "Διαμέρισμα <n>", title "Τίτλος").
    qint32 addEstate(const QString& code, int postAction, const QVariant& lastPost = QVariant(),
                     const QVariant& sm = 85.0, const QVariant& price = 120000.0)
    {
        dbMain->Execute(QStringLiteral("INSERT INTO estates (est_uid, est_code, est_scope, est_type, est_sm, est_scopeprice) "
                                       "VALUES (?, ?, 0, 0, ?, ?)"),
                        {code + QStringLiteral("-uid"), code, sm, price});
        const qint32 id = qint32(dbMain->LastInsertId());
        dbMain->Execute(QStringLiteral("INSERT INTO est_advertise (est_id, adv_title, adv_text, adv_postaction, adv_lastpost) "
                                       "VALUES (?, ?, ?, ?, ?)"),
                        {id, QStringLiteral("<GR>Τίτλος</GR>"), QStringLiteral("<GR>Διαμέρισμα %1</GR>").arg(code),
                         postAction, lastPost});
        return id;
    }

    qint32 addRequest(const QString& code, int postAction, const QVariant& lastPost = QVariant())
    {
        dbMain->Execute(QStringLiteral("INSERT INTO requests (req_uid, req_code, req_scope, req_type1, req_fromsm, req_price) "
                                       "VALUES (?, ?, 0, 0, 60, 900)"),
                        {code + QStringLiteral("-uid"), code});
        const qint32 id = qint32(dbMain->LastInsertId());
        dbMain->Execute(QStringLiteral("INSERT INTO req_advertise (req_id, adv_text, adv_postaction, adv_lastpost) VALUES (?, ?, ?, ?)"),
                        {id, QStringLiteral("<GR>Ζητείται %1</GR>").arg(code), postAction, lastPost});
        return id;
    }

    // Every catalogue item counts as sent, so that a run posts only what a test gives it.
    static void CatalogueSent()
    {
        for (const char* sql : {"UPDATE locations SET loc_postaction=4", "UPDATE scopes SET scope_postaction=4",
                                "UPDATE types SET type_postaction=4", "UPDATE type_fields SET field_postaction=4"})
            dbMain->Execute(QString::fromLatin1(sql));
        ScopeList().LoadScopes();
        LocList().LoadLocations();
        TypeList().LoadTypes();
    }

    // A web picture of the estate, "desc <name>", in that post state.
    static qint32 WebImage(qint32 estate, const QString& name, int postAction)
    {
        QDir().mkpath(settings().PhotosFolder);
        ImageFiles::Write(settings().PhotosFolder + name, 40, 30, "jpeg");
        dbMain->Execute(QStringLiteral("INSERT INTO est_images (est_id, img_name, img_descr, img_basic, img_webimage, img_postaction) "
                                       "VALUES (?, ?, ?, 0, 1, ?)"),
                        {estate, name, QStringLiteral("desc ") + name, postAction});
        return qint32(dbMain->LastInsertId());
    }

    // The catalogue counting as sent and estates to add (E1 unless named) in the list.
    QList<qint32> estatesToAdd(PublishList& estates, const QStringList& codes = {QStringLiteral("E1")})
    {
        CatalogueSent();
        QList<qint32> ids;
        for (const QString& code : codes) {
            ids << addEstate(code, 1);
            estates.Add(EstateItem(ids.last(), 1));
        }
        return ids;
    }

    // The estate as the manager's list holds it, with that web action.
    static PublishItemPtr EstateItem(qint32 id, int webAction)
    {
        auto item = PublishItemPtr::create();
        item->LoadEstate(id);
        item->WebAction = PostStateOf(webAction);
        return item;
    }

    // "table:action" of each chunk of a post's data, in order.
    static QStringList ChunkTables(const QString& data)
    {
        QStringList tables;
        for (const QString& chunk : SplitXMLElements(GetXMLValue(data, QStringLiteral("xml"), ValueKind::Text).toString(), QStringLiteral("chunk")))
            if (!chunk.isEmpty())
                tables << GetXMLValue(chunk, QStringLiteral("table"), ValueKind::Text).toString() + QStringLiteral(":")
                        + GetXMLValue(chunk, QStringLiteral("action"), ValueKind::Text).toString();
        return tables;
    }

    QVariant scalar(const QString& sql, const QVariantList& params = {})
    {
        return dbMain->Scalar(sql, params);
    }
};
