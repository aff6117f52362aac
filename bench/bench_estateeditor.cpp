// Opening the estate editor on an estate with 30 large photos: the window opens without reading them,
// and the image manager reads each picture at thumbnail size when its page is first shown: each
// under 1 s, and the benchmark exits 1 when one is not. A full decode of every photo is timed for
// comparison.

#include "core/Databases.h"
#include "core/Settings.h"
#include "core/User.h"
#include "catalogues/ScopeCatalogue.h"
#include "estates/Estate.h"
#include "estates/EstateEditor.h"
#include "images/ImageList.h"
#include "support/TestFolder.h"
#include "BenchTiming.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestFolder folder;
    CurrentUser.LoginDefault();
    ScopeList().LoadScopes();
    PhotosFolder = folder.file(QStringLiteral("PHOTOS/"));
    QDir().mkpath(PhotosFolder);
    const auto newEstate = [](const QString& code) {
        Estate estate;
        estate.Code = code;
        estate.ScopeID = 1;
        estate.Save();
        return estate.ID;
    };
    const auto open = [](qint32 id, bool photosPage) {
        EstateEditor editor;
        editor.Open(id, 0);
        if (photosPage)
            editor.ShowPage(QStringLiteral("images"));
        editor.close();
    };
    // The program has shown windows before an editor opens: Qt's one-time costs are not the editor's.
    open(0, true);

    // 30 photos of 4000 x 3000 pixels, with enough detail that JPEG keeps them large.
    const int photos = 30;
    const qint32 id = newEstate(QStringLiteral("B-30"));
    QImage picture(4000, 3000, QImage::Format_RGB32);
    QPainter p(&picture);
    for (int y = 0; y < 3000; y += 25)
        for (int x = 0; x < 4000; x += 25)
            p.fillRect(x, y, 25, 25, QColor::fromHsv((x * 7 + y * 3) % 360, 120 + (x + y) % 135, 160 + (x * y) % 95));
    p.end();
    const QString source = folder.file(QStringLiteral("photo.jpg"));
    picture.save(source, "JPEG", 90);
    {
        Estate estate;
        estate.Load(id);
        for (int i = 0; i < photos; ++i) {
            auto image = std::make_unique<Image>();
            image->ImgName = QStringLiteral("photo.jpg");
            image->imgPath = folder.path();
            image->imgDesc = QStringLiteral("Φωτογραφία %1").arg(i + 1);
            image->imgWeb = i < 10;
            image->IsDirty = true;
            estate.Images().Add(std::move(image));
        }
        estate.Images().CopyNewFiles();
        estate.Save();
    }
    std::printf("estate with %d photos of 4000x3000, %.1f MB each\n", photos, double(QFileInfo(source).size()) / 1e6);

    const qint32 bare = newEstate(QStringLiteral("B-0"));
    const double withoutPhotos = Millis([&] { open(bare, false); }, 5);
    const double firstOpen = Millis([&] { open(id, false); });
    const double laterOpen = Millis([&] { open(id, false); }, 5);
    const double photosPage = Millis([&] { open(id, true); }, 3);
    const double decode = Millis([id] {
        Estate estate;
        estate.Load(id);
        for (int i = 1; i <= estate.Images().ListCount(); ++i)
            QImage(estate.Images().List(i).FilePath()).isNull();
    });
    bool ok = Report("estate editor, no photos", withoutPhotos, 1000);
    ok &= Report("estate editor, first open", firstOpen, 1000);
    ok &= Report("estate editor, later opens", laterOpen, 1000);
    ok &= Report("open and show the 30 photos", photosPage, 1000);
    std::printf("the 30 photos decoded whole once: %.2f ms; photos page / decode = %.2f\n", decode, photosPage / decode);
    return ok ? 0 : 1;
}
