#pragma once
// A program folder with fresh databases, its photo folder, a fixed clock and scripted message
// boxes, for the picture tests.

#include "ImageFiles.h"
#include "core/Databases.h"
#include "core/Settings.h"
#include "images/Image.h"
#include "platform/desktop/AppServices.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"

#include <QDir>
#include <memory>

struct ImageFixture
{
    TestFolder folder;
    ScriptedMessages messages;
    QString source;   // a folder the user picks pictures from, ending in "/"

    ImageFixture()
    {
        settings().PhotosFolder = folder.file(QStringLiteral("PHOTOS/"));
        QDir().mkpath(settings().PhotosFolder);
        source = folder.file(QStringLiteral("pick/"));
        QDir().mkpath(source);
        SetClock([] { return QDateTime(QDate(2026, 3, 4), QTime(10, 30)); });
    }
    ~ImageFixture() { SetClock({}); }

    static constexpr qint64 Stamp = 2603041030;

    qint32 addEstate(const QString& uid)
    {
        dbMain->Execute(QStringLiteral("INSERT INTO estates (est_uid) VALUES (?)"), {uid});
        return qint32(dbMain->LastInsertId());
    }

    // A picture chosen from a file, as the image manager makes it.
    std::unique_ptr<Image> newImage(const QString& name, bool web, int width = 64, int height = 48)
    {
        ImageFiles::Write(source + name, width, height, "jpeg");
        auto image = std::make_unique<Image>();
        image->ImgName = name;
        image->imgPath = source;
        image->imgDesc = name;
        image->imgWeb = web;
        image->IsDirty = true;
        return image;
    }

    // A stored picture in the given post state.
    qint32 storedImage(qint32 estID, bool web, int postAction, const QString& name = QStringLiteral("p.jpg"))
    {
        auto image = newImage(name, web);
        image->estID = estID;
        image->Update();
        dbMain->Execute(QStringLiteral("UPDATE est_images SET img_postaction=? WHERE img_id=?"), {postAction, image->imgID});
        return image->imgID;
    }

    int removedRows(qint32 id) const
    {
        return dbUser->Scalar(QStringLiteral("SELECT COUNT(*) FROM removed_items WHERE item_id=? AND item_type=8"), {id}).toInt();
    }
    QVariant column(qint32 id, const char* name) const
    {
        return dbMain->Scalar(QStringLiteral("SELECT %1 FROM est_images WHERE img_id=?").arg(QLatin1String(name)), {id});
    }
};
