/*
 * Compares the picture helpers with results worked out beforehand: file saving by extension, UU
 * encoding for a post, thumbnail and JPEG header geometry, and HTTP download. Most tests write a
 * picture into a temporary folder of their own, run one helper and read the result back through
 * Qt's image reader or byte by byte. A slot whose name ends in _data fills a table, and Qt Test
 * runs the slot of the same name once for each row. UU text is also decoded again, so the encoder
 * is checked by what a receiver would get.
 */
#include "ImageFiles.h"
#include "core/Settings.h"
#include "images/ImageConverter.h"
#include "images/ImageGeometry.h"
#include "images/ImageSaver.h"
#include "images/UuCodec.h"
#include "support/FileBytes.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QImageReader>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QtTest>

using namespace ImageConverter;

class TestImageConvert : public QObject
{
    Q_OBJECT

private slots:
    // An extension is the text after the last dot, but only if no folder separator follows that
    // dot. Both separators count, so a path written with backslashes gives the same result on a
    // system that uses "/".
    void extensions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ext");
        QTest::newRow("plain") << "a.jpg" << "jpg";
        QTest::newRow("trailing dot") << "a." << "";
        QTest::newRow("dot in a foreign folder") << "dir.x\\file" << "";
        QTest::newRow("dot in a folder") << "dir.x/file" << "";
        QTest::newRow("none") << "noext" << "";
    }
    void extensions()
    {
        QFETCH(QString, name);
        QFETCH(QString, ext);
        QCOMPARE(ImageSaver::GetExtension(name), ext);
    }

    // 0 and 21 have no text of their own and fall back to the same unknown error, so a code
    // outside the table still gives a usable text.
    void statusTexts()
    {
        QCOMPARE(ImageSaver::GdiErrorString(0), QStringLiteral("Unknown GDI+ Error"));
        QCOMPARE(ImageSaver::GdiErrorString(10), QStringLiteral("File Not Found"));
        QCOMPARE(ImageSaver::GdiErrorString(17), QStringLiteral("Unsupported Gdiplus Version"));
        QCOMPARE(ImageSaver::GdiErrorString(21), QStringLiteral("Unknown GDI+ Error"));
    }

    // The extension picks the format in any letter case, and the last argument is the JPEG
    // quality.
    void savesByExtension()
    {
        QTemporaryDir dir;
        QImage pic(200, 150, QImage::Format_RGB32);
        pic.fill(Qt::white);
        // A busy pattern, because on a plain white picture quality 10 and 95 would give files of
        // nearly the same size and the comparison below would prove little.
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x)
                pic.setPixel(x, y, qRgb((x * 7) & 255, (y * 13) & 255, (x * y) & 255));
        ImageSaver saver;
        QSignalSpy errors(&saver, &ImageSaver::GdiError);
        const QString low = dir.filePath(QStringLiteral("low.JPG")), high = dir.filePath(QStringLiteral("high.jpeg"));
        QVERIFY(saver.PictureBoxToFile(pic, low, 10));
        QVERIFY(saver.PictureBoxToFile(pic, high, 95));
        QCOMPARE(QImageReader(low).format(), QByteArray("jpeg"));
        QCOMPARE(QImageReader(high).format(), QByteArray("jpeg"));
        QVERIFY(QFileInfo(low).size() < QFileInfo(high).size());   // the quality was applied
        const QString bmp = dir.filePath(QStringLiteral("a.bmp"));
        QVERIFY(saver.PictureBoxToFile(pic, bmp, 60));
        QCOMPARE(QImageReader(bmp).format(), QByteArray("bmp"));
        // No writer: false without an event.
        QVERIFY(!saver.PictureBoxToFile(pic, dir.filePath(QStringLiteral("a.")), 60));
        // Qt reads GIF but has no writer for it, so this name fails in the same way as one with no
        // extension.
        QVERIFY(!saver.PictureBoxToFile(pic, dir.filePath(QStringLiteral("x.gif")), 60));
        QCOMPARE(errors.count(), 0);
        // A file that can not be written raises the event.
        QVERIFY(!saver.PictureBoxToFile(pic, dir.filePath(QStringLiteral("no/such/folder/a.jpg")), 60));
        // Exactly one: the two refusals above raised nothing, and only the failed write is
        // counted.
        QCOMPARE(errors.count(), 1);
        QVERIFY(errors.first().at(1).toInt() != 0);
    }

    // Each picture is 400 wide. A name ending in .jpg whose height is within the mode's limit is
    // sent byte for byte; the others are encoded again as JPEG, reduced if they are too high, and
    // announced under a .jpg name.
    void uuEncodeImage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("unchanged");
        QTest::addColumn<QSize>("sent");
        QTest::addColumn<QString>("newName");
        QTest::newRow("jpg within the web limit") << "UID1.jpg" << 250 << 0 << true << QSize(400, 250) << "UID1.jpg";
        QTest::newRow("jpg at the limit") << "UID1.jpg" << 300 << 0 << true << QSize(400, 300) << "UID1.jpg";
        // One row over the limit of 300 in mode 0: the width becomes 400 × 300 / 301 = 398.67,
        // rounded to 399.
        QTest::newRow("jpg one over") << "UID1.jpg" << 301 << 0 << false << QSize(399, 300) << "UID1.jpg";
        // The same height in mode 0 would be reduced to 300; mode 1 has a higher limit.
        QTest::newRow("jpg within the exchange limit") << "UID1.jpg" << 500 << 1 << true << QSize(400, 500) << "UID1.jpg";
        QTest::newRow("bmp re-encoded") << "UID2.bmp" << 200 << 0 << false << QSize(400, 200) << "UID2.jpg";
        // The file already holds JPEG data of an allowed height, yet it is encoded again: the
        // extension decides, and only .jpg passes unchanged.
        QTest::newRow("jpeg re-encoded") << "UID3.jpeg" << 200 << 0 << false << QSize(400, 200) << "UID3.jpg";
        QTest::newRow("gif over the limit") << "UID4.gif" << 500 << 0 << false << QSize(240, 300) << "UID4.jpg";
        // 600 is halved to 300, so the width becomes 200. The bytes change but the name does not,
        // since the extension is already .jpg apart from its case.
        QTest::newRow("JPG keeps its case") << "UID5.JPG" << 600 << 0 << false << QSize(200, 300) << "UID5.JPG";
    }
    // Encodes the same source twice, once to memory and once to a work file, requires equal text
    // and names from both, then decodes the file to see what was really sent.
    void uuEncodeImage()
    {
        QFETCH(QString, name);
        QFETCH(int, height);
        QFETCH(int, mode);
        QFETCH(bool, unchanged);
        QFETCH(QSize, sent);
        QFETCH(QString, newName);
        TestFolder folder(false);
        ScriptedMessages messages;
        const QString photos = folder.file(QStringLiteral("PHOTOS/"));
        QDir().mkpath(photos);
        const QString source = photos + name;
        // GIF needs a helper of its own because Qt's writer can't produce it.
        if (name.endsWith(QLatin1String(".gif")))
            QVERIFY(ImageFiles::WriteGif(source, 400, height));
        else
            QVERIFY(ImageFiles::Write(source, 400, height,
                                      name.endsWith(QLatin1String(".bmp")) ? "bmp" : "jpeg"));

        // The text a post carries, read without a work file, is the one the file would hold.
        const QString title = QFileInfo(name).completeBaseName();
        QString announcedText;
        const QByteArray text = UUEncodeImageText(source, announcedText, mode);
        QCOMPARE(announcedText, newName);
        QVERIFY(!QFile::exists(WorkFolder() + title + QStringLiteral(".jpg")));

        // A start value that is no valid result, so a name the call failed to set would show.
        QString announced = QStringLiteral("before");
        // The return value is the bare file name; the file itself lies in the work folder.
        QCOMPARE(UUEncodeImage(source, announced, mode), title + QStringLiteral(".uue"));
        QCOMPARE(announced, newName);
        QCOMPARE(messages.count(), 0);
        const QString uue = WorkFolder() + title + QStringLiteral(".uue");
        QCOMPARE(text, FileBytes(uue));
        const QString back = folder.file(QStringLiteral("back"));
        QVERIFY(UUDecodeFile(uue, back));
        if (unchanged) {
            QCOMPARE(FileBytes(back), FileBytes(source));
            QVERIFY(!QFile::exists(WorkFolder() + title + QStringLiteral(".jpg")));
        } else {
            // The decoded file has no extension, so the format reported here comes from its
            // contents.
            QImageReader reader(back);
            QCOMPARE(reader.format(), QByteArray("jpeg"));
            QCOMPARE(reader.size(), sent);
        }
    }

    // On failure the result is an empty string, the announced name keeps its old value and the
    // user sees one critical message.
    void uuEncodeImageReportsFailure()
    {
        TestFolder folder(false);
        ScriptedMessages messages;
        // The box's answer is set up before the call that shows it.
        messages.expect(MsgResult::Ok);
        QString announced = QStringLiteral("before");
        const QString missing = folder.file(QStringLiteral("PHOTOS/NONE.jpg"));
        QCOMPARE(UUEncodeImage(missing, announced, 0), QString());
        QCOMPARE(announced, QStringLiteral("before"));
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.shown().first().title, QStringLiteral("Μετατροπή Εικόνας"));
        QCOMPARE(messages.shown().first().icon, MsgIcon::Critical);
        const QStringList lines = messages.lastText().split(u'\n');
        // Five lines in a fixed order, with the picture's full path in the second and the reason
        // alone in the last; the second case below relies on the same positions.
        QCOMPARE(lines.size(), 5);
        QVERIFY(lines[0].startsWith(QStringLiteral("Σφάλμα: ")));
        QCOMPARE(lines[1], QStringLiteral("Παρουσιάστηκε κάποιο σφάλμα κατά την προετοιμασία της εικόνας \"") + missing +
                               QStringLiteral("\" για αποστολή"));
        QCOMPARE(lines[2], QStringLiteral("στο web."));
        QCOMPARE(lines[3], QStringLiteral("Περιγραφή σφάλματος:"));
        QCOMPARE(lines[4], QStringLiteral("Το αρχείο δεν βρέθηκε."));

        // A file that is no picture: the reader's own English text never reaches the user.
        const QString foreign = folder.file(QStringLiteral("notes.png"));
        QFile file(foreign);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture at all");
        file.close();
        messages.expect(MsgResult::Ok);
        QCOMPARE(UUEncodeImage(foreign, announced, 0), QString());
        const QStringList described = messages.lastText().split(u'\n');
        QCOMPARE(described.size(), 5);
        QVERIFY(described[1].contains(foreign));
        // The pattern must match the whole line, at least one character and no Latin letter among
        // them, so an empty reason fails as well as an English one.
        QVERIFY2(described[4].contains(QRegularExpression(QStringLiteral("^[^A-Za-z]+$"))), qPrintable(described[4]));
    }

    // The rows follow from a frame of 1035 × 1005. Landscape: 2000 shrinks to 1035, the height to
    // 517.5, and (1005 - 517.5) / 2 = 243.75 centres it. A picture smaller than the frame is
    // centred but not enlarged. A square is fitted by its width, so 1035 rows overhang by 15 at
    // both ends. A portrait is fitted by its height: 2010 to 1005, and 1000 to 500.
    void thumbPlacement_data()
    {
        QTest::addColumn<QSizeF>("picture");
        QTest::addColumn<QRectF>("drawn");
        QTest::newRow("landscape") << QSizeF(2000, 1000) << QRectF(0, 243.75, 1035, 517.5);
        QTest::newRow("small") << QSizeF(500, 400) << QRectF(267.5, 302.5, 500, 400);
        QTest::newRow("square is cut") << QSizeF(2000, 2000) << QRectF(0, -15, 1035, 1035);
        QTest::newRow("portrait") << QSizeF(1000, 2010) << QRectF(267.5, 0, 500, 1005);
    }
    void thumbPlacement()
    {
        QFETCH(QSizeF, picture);
        QFETCH(QRectF, drawn);
        QCOMPARE(ImageGeometry::ThumbPlacement(picture), drawn);
    }

    void createThumb()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("a.jpg"));
        QVERIFY(ImageFiles::Write(file, 2000, 1000, "jpeg"));
        const QImage thumb = CreateThumb(file);
        // 69 × 67 is the 1035 × 1005 placement frame divided by 15.
        QCOMPARE(thumb.size(), QSize(69, 67));
        QCOMPARE(QColor(thumb.pixel(0, 0)), QColor(Qt::white));   // above the picture: white
        // The middle of the thumbnail. The picture starts about 243.75 / 15 = 16 rows down, so
        // this pixel lies inside it while the corner above does not.
        QVERIFY(QColor(thumb.pixel(34, 33)) != QColor(Qt::white));
        QVERIFY(CreateThumb(QString()).isNull());
        QVERIFY(CreateThumb(dir.filePath(QStringLiteral("none.jpg"))).isNull());
    }

    // Hand-made byte streams for a parser that goes from block to block until it meets a frame
    // header. An invalid QSize is its answer whenever no size can be had.
    void jpegFrameSize_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        const QByteArray soi("\xFF\xD8", 2);
        // The count is passed because the bytes include zeros, where a plain string literal would
        // end. JPEG stores the height before the width.
        const QByteArray frame("\xFF\xC0\x00\x11\x08\x01\x2C\x01\x90\x03", 10);   // 400 × 300
        const QByteArray app1 = QByteArray("\xFF\xE1\x00\x08", 4) + QByteArray("Exif\0\0", 6);
        const QByteArray sos("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
        QTest::newRow("baseline") << soi + frame + sos << QSize(400, 300);
        // JPEG allows extra 0xFF bytes before a marker, so the parser must skip them as well as
        // jump over the Exif block by its length.
        QTest::newRow("after an Exif block and fill bytes") << soi + app1 + "\xFF\xFF" + frame << QSize(400, 300);
        QByteArray progressive = frame;
        progressive[1] = char(0xC2);
        QTest::newRow("progressive") << soi + progressive << QSize(400, 300);
        // A Huffman table's marker lies among the frame markers and is no frame.
        QTest::newRow("table before the frame") << soi + QByteArray("\xFF\xC4\x00\x04\x00\x00", 6) + frame << QSize(400, 300);
        // Once the scan begins, what follows is compressed data and no longer a chain of blocks,
        // so a frame found later is not taken.
        QTest::newRow("data before any frame") << soi + sos + frame << QSize();
        QTest::newRow("cut in the frame header") << soi + frame.left(6) << QSize();
        // The block claims more bytes than are left; the length has to be checked against the end
        // of the data.
        QTest::newRow("cut in a block") << soi + app1.left(6) << QSize();
        // JPEG permits a height of 0 in the frame header, with the real one following after the
        // first scan. The header alone then gives no size.
        QTest::newRow("height given later") << soi + QByteArray("\xFF\xC0\x00\x11\x08\x00\x00\x01\x90\x03", 10) << QSize();
        // A block's length counts its own two bytes, so a value below 2 is broken, and the good
        // frame behind it is not used.
        QTest::newRow("a block of length 0") << soi + QByteArray("\xFF\xE0\x00\x00", 4) + frame << QSize();
        QTest::newRow("no JPEG") << QByteArray("\x89PNG\r\n\x1A\n") + frame << QSize();
        QTest::newRow("empty") << QByteArray() << QSize();
    }
    void jpegFrameSize()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QCOMPARE(ImageGeometry::JpegFrameSize(bytes), size);
    }

    // Checks the parser against Qt's reader on files from a real encoder, from a single pixel up
    // to 4000 × 3000; the same file is overwritten in each round.
    void jpegFrameSizeAgreesWithTheReader()
    {
        TestFolder folder(false);
        for (const QSize size : {QSize(1, 1), QSize(400, 300), QSize(300, 2000), QSize(4000, 3000)}) {
            const QString file = folder.file(QStringLiteral("p.jpg"));
            QVERIFY(ImageFiles::Write(file, size.width(), size.height(), "jpeg"));
            QCOMPARE(ImageGeometry::JpegFrameSize(FileBytes(file)), QImageReader(file).size());
        }
    }

    // Only the height is limited. A picture at the limit comes back unchanged, and a higher one
    // has its width scaled by the same ratio.
    void heightLimit()
    {
        QCOMPARE(ImageGeometry::HeightLimitedSize(QSize(400, 300), 300), QSize(400, 300));
        QCOMPARE(ImageGeometry::HeightLimitedSize(QSize(400, 301), 300), QSize(399, 300));
        // Halves go to the even neighbour: 2.5 to 2, 3.5 to 4.
        QCOMPARE(ImageGeometry::HeightLimitedSize(QSize(5, 4), 2), QSize(2, 2));
        QCOMPARE(ImageGeometry::HeightLimitedSize(QSize(7, 4), 2), QSize(4, 2));
    }

    // The work file appears only after a successful answer: a missing page or an address that is
    // not HTTP gives false and leaves nothing behind.
    void download()
    {
        TestFolder folder(false);
        LoopbackHttpServer server;
        server.route(QStringLiteral("/one"), 200, "first answer, long");
        server.route(QStringLiteral("/two"), 200, "second");
        QVERIFY(ImageDownload(server.url(QStringLiteral("/one")).toString(), QStringLiteral("temp.uue")));
        // The second answer is shorter and goes to the same name, so a file that was overwritten
        // without being emptied would keep the tail of the first.
        QVERIFY(ImageDownload(server.url(QStringLiteral("/two")).toString(), QStringLiteral("temp.uue")));
        QCOMPARE(FileBytes(WorkFolder() + QStringLiteral("temp.uue")), QByteArray("second"));
        QVERIFY(!ImageDownload(server.url(QStringLiteral("/missing")).toString(), QStringLiteral("x.uue")));
        QVERIFY(!QFile::exists(WorkFolder() + QStringLiteral("x.uue")));
        QVERIFY(!ImageDownload(QStringLiteral("file:///etc/passwd"), QStringLiteral("x.uue")));
        QVERIFY(!QFile::exists(WorkFolder() + QStringLiteral("x.uue")));
    }
};

// The class is declared in a .cpp file, so the moc output has to be included here for its Q_OBJECT
// code to be built.
QTEST_MAIN(TestImageConvert)
#include "tst_imageconvert.moc"
