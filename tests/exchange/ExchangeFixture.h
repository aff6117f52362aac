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
#include "core/Schema.h"
#include "support/ExchangeServer.h"
#include "support/ServerCluster.h"
#include "types/TypeCatalogue.h"

#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QTemporaryDir>

struct ExchangeFixture
{
    QString savedCode = settings().StationCode;
    LoopbackHttpServer http;
    ExchangeServer server{http};
    // The station's folder first, the recorder over it; they go in the reverse order.
    std::optional<TestFolder> folder;
    std::optional<PartyRecorder> recorder;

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
        if (ServerCluster::Selected()) {
            folder.emplace();
        } else {
            folder.emplace(false);
            for (const QString& name : officeFiles())
                QFile::copy(freshOffice().filePath(name), folder->file(name));
            folder->openDatabases();
        }
        recorder.emplace();
        settings().PhotosFolder = folder->file(QStringLiteral("PHOTOS/"));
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
        recorder.reset();
        folder.reset();
    }
    // A fresh office's files, made from the schema once for the test program and copied for each
    // station: made for each, they were most of a small case's time.
    static QStringList officeFiles()
    {
        return {QStringLiteral("Orvalis.MDB"), QStringLiteral("User.MDB"), QStringLiteral("Apprem.MDB")};
    }
    static const QTemporaryDir& freshOffice()
    {
        static const QTemporaryDir dir = [] {
            QTemporaryDir made;
            CreateDatabaseFile(made.filePath(QStringLiteral("Orvalis.MDB")), DbFile::Main);
            CreateDatabaseFile(made.filePath(QStringLiteral("User.MDB")), DbFile::User);
            CreateDatabaseFile(made.filePath(QStringLiteral("Apprem.MDB")), DbFile::Appointments);
            return made;
        }();
        return dir;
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
