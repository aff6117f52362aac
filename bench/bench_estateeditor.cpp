// Opening the estate editor, without photos and on an estate with 30 large photos, and opening it on
// its photos page, where the image manager reads each picture at thumbnail size: CPU medians of
// alternating runs (21 of an open, which takes a few milliseconds and so is at the mercy of any
// passing disturbance; 5 of the photos page), each within twice its floor (as a finder window), the same work done the
// plainest way: the SELECTs that an open runs stepped on the program's connection and a plain form of
// the same widgets, filled with the same texts and list entries (bench/BenchPlainForm.h); for the
// photos page also each photo read by a plain QImageReader at the thumbnail's size and made an icon.
// The first open, and a whole decode of every photo, are printed for information. Exits 1 when a
// budget is missed.

#include "core/Databases.h"
#include "core/Settings.h"
#include "core/User.h"
#include "catalogues/ScopeCatalogue.h"
#include "estates/Estate.h"
#include "estates/EstateEditor.h"
#include "images/ImageList.h"
#include "support/TestFolder.h"
#include "BenchPlainForm.h"
#include "BenchRuns.h"
#include "BenchTiming.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QPainter>
#include <cstdio>

namespace {

constexpr int Runs = 5;
constexpr int OpenRuns = 21;
constexpr double Budget = 2.0;

// The photos page's floor beside the plain form: each photo read at the thumbnail's size.
void PlainThumbnails(const QStringList& paths)
{
    QList<QIcon> icons;
    for (const QString& path : paths) {
        QImageReader reader(path);
        reader.setScaledSize(reader.size().scaled(120, 90, Qt::KeepAspectRatio));
        icons << QIcon(QPixmap::fromImage(reader.read()));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestFolder folder;
    CurrentUser.LoginDefault();
    ScopeList().LoadScopes();
    settings().PhotosFolder = folder.file(QStringLiteral("PHOTOS/"));
    QDir().mkpath(settings().PhotosFolder);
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
    const double firstOpen = Millis([&] { open(id, false); });
    QStringList paths;
    {
        Estate estate;
        estate.Load(id);
        for (int i = 1; i <= estate.Images().ListCount(); ++i)
            paths << estate.Images().List(i).FilePath();
    }
    const auto learn = [](PlainForm& form, qint32 estID, bool photosPage) {
        EstateEditor* editor = nullptr;
        form.Learn([&] {
            editor = new EstateEditor;
            editor->Open(estID, 0);
            if (photosPage)
                editor->ShowPage(QStringLiteral("images"));
            return editor;
        });
        editor->close();
        delete editor;
    };
    PlainForm plainBare, plainPhotos, plainPage;
    learn(plainBare, bare, false);
    learn(plainPhotos, id, false);
    learn(plainPage, id, true);
    std::printf("an open runs %d SELECTs and shows %d widgets; on the photos page %d and %d\n", plainPhotos.Selects(),
                plainPhotos.Widgets(), plainPage.Selects(), plainPage.Widgets());

    const Medians withoutPhotos = Alternate(OpenRuns, [&] { open(bare, false); }, [&] { plainBare.Open(); });
    const Medians withPhotos = Alternate(OpenRuns, [&] { open(id, false); }, [&] { plainPhotos.Open(); });
    const Medians photosPage = Alternate(Runs, [&] { open(id, true); }, [&] {
        plainPage.Open();
        PlainThumbnails(paths);
    });
    const double decode = Millis([&paths] {
        for (const QString& path : paths)
            QImage(path).isNull();
    });
    bool ok = ReportRatio("estate editor, no photos", withoutPhotos, Budget, OpenRuns);
    ok &= ReportRatio("estate editor, 30 photos", withPhotos, Budget, OpenRuns);
    ok &= ReportRatio("open and show the 30 photos", photosPage, Budget, Runs);
    std::printf("first open: %.2f ms; the 30 photos decoded whole once: %.2f ms\n", firstOpen, decode);
    return ok ? 0 : 1;
}
