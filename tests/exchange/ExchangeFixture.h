#pragma once
// A station of a workgroup on the loopback exchange server: this station "AA11" (id 3) and the
// partner "BB22" (id 12), the station's databases, photo folder and catalogues. Leave() and
// Join() give the station fresh databases, to play the partner's side of an exchange.

#include "parties/PartyFixture.h"
#include "catalogues/LanguageCatalogue.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/Settings.h"
#include "exchange/WorkGroup.h"
#include "support/ExchangeServer.h"
#include "types/TypeCatalogue.h"

#include <QDir>
#include <QNetworkProxy>

struct ExchangeFixture
{
    QString savedCode = settings().StationCode;
    LoopbackHttpServer http;
    ExchangeServer server{http};
    std::optional<PartyWorld> world;

    ExchangeFixture()
    {
        // The system's proxy settings must never route the loopback elsewhere.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        server.stations = {{3, QStringLiteral("AA11"), QStringLiteral("Α")}, {12, QStringLiteral("BB22"), QStringLiteral("Β")}};
        Join(QStringLiteral("AA-11"));
    }
    ~ExchangeFixture()
    {
        Leave();
        settings().StationCode = savedCode;
    }

    // Fresh databases for the station of that code; its workgroup is not stored yet.
    void Join(const QString& code)
    {
        settings().StationCode = code;
        world.emplace();
        settings().PhotosFolder = world->folder.file(QStringLiteral("PHOTOS/"));
        QDir().mkpath(settings().PhotosFolder);
        LangList().InitLanguages();
        ScopeList().LoadScopes();
        LocList().LoadLocations();
        TypeList().LoadTypes();
    }
    void Leave()
    {
        TypeList().Clear();
        LocList().Clear();
        ScopeList().Clear();
        world.reset();
    }
    // The server's workgroup stored as entry 1, with the server's stations besides this one as partners.
    void StoreWorkgroup(const QString& description = {})
    {
        QString stations;
        for (const ExchangeServer::Station& s : server.stations)
            stations += QStringLiteral("<station><id>%1</id><pass>%2</pass><lname>%3</lname><visible>1</visible></station>")
                            .arg(s.id)
                            .arg(s.pass, s.lname);
        WorkGroup g;
        g.wgServer = server.address();
        g.wgName = server.wgName;
        g.wgPass = server.wgPass;
        g.SetFromXML(QStringLiteral("<wgid>7</wgid><stations>") + stations + QStringLiteral("</stations>"));
        g.wgDesc = description;
        g.Save();
    }
};
