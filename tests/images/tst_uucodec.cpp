#include "ImageFiles.h"
#include "images/UuCodec.h"
#include "platform/files/PictureCheck.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

class TestUuCodec : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.path() + u'/' + name; }
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const QString& name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private slots:
    void encodesExactBytes_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("body");   // the lines between the begin line and the grave accent
        QTest::newRow("empty") << QByteArray() << QByteArray(" \n");
        QTest::newRow("one zero byte: blank fill shows") << QByteArray(1, '\0') << QByteArray("!`\"`@\n");
        QTest::newRow("three zeros") << QByteArray(3, '\0') << QByteArray("#````\n");
        QTest::newRow("three blanks") << QByteArray(3, ' ') << QByteArray("#(\"`@\n");
        const QByteArray full45(45, 'a');
        QByteArray run = full45;
        const QByteArray line = "M" + UUEncodeLine(run) + '\n';
        QTest::newRow("45 bytes") << full45 << line + " \n";
        QByteArray one("a");
        QTest::newRow("46 bytes") << full45 + 'a' << line + "!" + UUEncodeLine(one) + '\n';
        // Known text, not derived from the line encoder: a full line and a remainder of five bytes
        // (one blank fill) or seven (two), across every kind of six-bit value.
        const auto mixed = [](int n) {
            QByteArray bytes(n, Qt::Uninitialized);
            for (int i = 0; i < n; ++i)
                bytes[i] = char((i * 37 + 11) & 255);
            return bytes;
        };
        const QByteArray firstLine = "M\"S!5>I_$Z0XS6'VBQ^P1-EN`I<KO%#E>@ZC-\\A<\\88:KT/4:/V2)KM/X'4)G\n";
        QTest::newRow("50 mixed bytes") << mixed(50) << firstLine + "%C+'6^R`@\n";
        QTest::newRow("97 mixed bytes")
            << mixed(97)
            << firstLine + "MC+'6^R!%:H^TV?XC2&V2M]P!)DMPE;K?!\"E.<YB]X@<L47:;P.4*+U1YGL/H\n"
                   "'#3)7?*'&ZR`@\n";
    }
    void encodesExactBytes()
    {
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, body);
        write(QStringLiteral("x"), source);
        QVERIFY(UUEncodeFile(path(QStringLiteral("x")), path(QStringLiteral("x.uue"))));
        QCOMPARE(read(QStringLiteral("x.uue")), "begin 644 x\n" + body + "`\nend\n");
    }

    void fullLineIsSixtyCharacters()
    {
        QByteArray run(45, '\xff');
        QCOMPARE(UUEncodeLine(run).size(), 60);
        QByteArray count("\x20\x20\x20");
        QCOMPARE(UUEncodeLine(count), QByteArray("(\"`@"));
    }

    void beginLineCarriesBareName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("backslashes") << QStringLiteral("C:\\a\\photo.jpg");
        QTest::newRow("plain") << QStringLiteral("photo.jpg");
    }
    void beginLineCarriesBareName()
    {
        QFETCH(QString, name);
        // An absolute path on this system, and a name that only a foreign path would split.
        write(QStringLiteral("photo.jpg"), "abc");
        QVERIFY(UUEncodeFile(path(QStringLiteral("photo.jpg")), path(QStringLiteral("p.uue"))));
        QVERIFY(read(QStringLiteral("p.uue")).startsWith("begin 644 photo.jpg\n"));
        if (name.contains(u'\\')) {
            write(name, "abc");   // a file whose name holds backslashes
            QVERIFY(UUEncodeFile(path(name), path(QStringLiteral("q.uue"))));
            QVERIFY(read(QStringLiteral("q.uue")).startsWith("begin 644 photo.jpg\n"));
        }
    }

    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        for (int size : {0, 1, 2, 44, 45, 46, 90}) {
            QByteArray b;
            for (int i = 0; i < size; ++i)
                b.append(char((i * 37 + 11) & 0xFF));
            QTest::newRow(qPrintable(QStringLiteral("size %1").arg(size))) << b;
        }
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all.append(char(i));
        QTest::newRow("every byte") << all;
    }
    void roundTrip()
    {
        QFETCH(QByteArray, bytes);
        write(QStringLiteral("in"), bytes);
        QVERIFY(UUEncodeFile(path(QStringLiteral("in")), path(QStringLiteral("in.uue"))));
        QVERIFY(UUDecodeFile(path(QStringLiteral("in.uue")), path(QStringLiteral("out"))));
        QCOMPARE(read(QStringLiteral("out")), bytes);
    }

    void readerIsLenient_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("whole");
        QTest::newRow("capitals, leading blanks, CRLF, blank lines, junk after end")
            << QByteArray("junk\r\n  BEGIN 644 a\r\n\r\n#86)C\r\n   \r\n`\r\nEND\r\n#86)C\r\n") << true;
        QTest::newRow("no end line") << QByteArray("begin 644 a\n#86)C\n") << false;
        QTest::newRow("blanks after a line") << QByteArray("begin 644 a\n#86)C  \n`\nend\n") << true;
        // Lines no writer makes: decoded as they stand, but the text is not whole.
        QTest::newRow("a foreign line in between")
            << QByteArray("begin 644 a\n#86)C\n<html><body>503</body></html>\n`\nend\n") << false;
        QTest::newRow("a line short of its count") << QByteArray("begin 644 a\n#86)C\n$86)\n`\nend\n") << false;
        QTest::newRow("a count above a full line") << QByteArray("begin 644 a\n#86)C\nN\n`\nend\n") << false;
        QTest::newRow("a character outside the alphabet") << QByteArray("begin 644 a\n#86)C\n#a6)C\n`\nend\n")
                                                           << false;
    }
    void readerIsLenient()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, whole);
        write(QStringLiteral("t.uue"), text);
        bool sawWhole = !whole;
        QVERIFY(UUDecodeFile(path(QStringLiteral("t.uue")), path(QStringLiteral("t")), &sawWhole));
        QVERIFY(read(QStringLiteral("t")).startsWith("abc"));
        QCOMPARE(sawWhole, whole);
    }

    // A picture's text that lost lines in the middle has sound lines only; the picture itself tells.
    // Qt draws such a JPEG with grey blocks and calls it read.
    void aPictureIsWholeOnlyWhenItsDataAre_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("textWhole");
        QTest::addColumn<bool>("decodesWhole");
        for (const QByteArray& format : {QByteArray("JPEG"), QByteArray("PNG")}) {
            const auto row = [&format](const char* name) -> QTestData& {
                return QTest::newRow((format + ": " + name).constData()) << format;
            };
            row("whole") << u"none"_s << true << true;
            row("three lines lost in the middle") << u"lost"_s << true << false;
            row("the lines before the last lost") << u"tail"_s << true << false;
            row("a foreign line in the middle") << u"foreign"_s << false << false;
        }
        // A flaw of the picture's label, not of its data: such a picture is whole.
        QTest::newRow("JPEG: unknown JFIF revision") << QByteArray("JPEG") << u"revision"_s << true << true;
    }
    void aPictureIsWholeOnlyWhenItsDataAre()
    {
        QFETCH(QByteArray, format);
        QFETCH(QString, damage);
        QFETCH(bool, textWhole);
        QFETCH(bool, decodesWhole);
        const QImage picture = ImageFiles::Blocks(320, 240, 47);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, format.constData()));
        if (damage == u"revision"_s) {
            QCOMPARE(bytes.mid(6, 5), QByteArray("JFIF\0", 5));
            bytes[11] = 2;
        }
        QList<QByteArray> lines = UUEncodeText(u"p.jpg"_s, bytes).split('\n');
        const qsizetype middle = lines.size() / 2;
        if (damage == u"lost"_s)
            lines.remove(middle, 3);
        else if (damage == u"tail"_s)
            lines.remove(lines.size() - 8, 4);
        else if (damage == u"foreign"_s)
            lines.insert(middle, "Content-Type: text/html; charset=utf-8");
        write(u"p.uue"_s, lines.join('\n'));
        bool whole = !textWhole;
        QVERIFY(UUDecodeFile(path(u"p.uue"_s), path(u"p.img"_s), &whole));
        QCOMPARE(whole, textWhole);
        QCOMPARE(DecodesWhole(path(u"p.img"_s)), decodesWhole);
    }

    // Every form of JPEG other programs write decodes whole when nothing was lost: the check's
    // stricter reading must not keep a sound picture on the server for ever.
    void everyFormOfWholeJpegIsWhole_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QImage picture = ImageFiles::Blocks(333, 257, 47);
        QTest::newRow("Qt, baseline") << ImageFiles::QtJpeg(picture);
        QTest::newRow("Qt, progressive") << ImageFiles::QtJpeg(picture, true);
        QTest::newRow("Qt, quality 100") << ImageFiles::QtJpeg(picture, false, 100);
        ImageFiles::JpegForm form;
        form.cmyk = true;
        QTest::newRow("CMYK") << ImageFiles::LibJpeg(picture, form);
        form.progressive = true;
        QTest::newRow("CMYK, progressive") << ImageFiles::LibJpeg(picture, form);
        form = {};
        form.restartInterval = 1;
        QTest::newRow("a restart marker after every MCU") << ImageFiles::LibJpeg(picture, form);
        form.restartInterval = 7;
        form.progressive = true;
        QTest::newRow("progressive with restart markers") << ImageFiles::LibJpeg(picture, form);
        form = {};
        form.optimized = true;
        QTest::newRow("tables made for the picture") << ImageFiles::LibJpeg(picture, form);
        form = {};
        form.grey = true;
        QTest::newRow("grey") << ImageFiles::LibJpeg(picture, form);
        form = {};
        form.fullColour = true;
        form.quality = 100;
        QTest::newRow("full colour at quality 100") << ImageFiles::LibJpeg(picture, form);
        QTest::newRow("one pixel") << ImageFiles::QtJpeg(ImageFiles::Blocks(1, 1, 3));
    }
    void everyFormOfWholeJpegIsWhole()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!bytes.isEmpty());
        write(u"w.jpg"_s, bytes);
        QVERIFY(DecodesWhole(path(u"w.jpg"_s)));
    }

    // A proxy or a server that drops one line of a picture's text leaves 45 well-formed bytes
    // missing: the text passes its own check, and only the picture can tell. On photo-like
    // pictures the line is taken out at 19 places spread over the image data. A baseline or CMYK
    // picture whose codes fall into step after the gap keeps the loss as a shift of its colours
    // from one block to its end; on these pictures every place is caught. What a progressive picture
    // misses lies in the scans that refine what earlier ones drew: their codes fall into step with
    // every block counted, the stream ends where it should, and only low bits of some coefficients
    // changed; neither the JPEG nor its text carries a sum to tell. Its floor is what the check
    // catches of these pictures; a change that catches fewer is a step back. Each miss is named
    // with its scan and what it changed.
    // The program sends a GIF as it is, and Qt draws one that lost a line of its text as far as its
    // codes go: every line lost, anywhere in the file, leaves it not whole. Made by ImageMagick, an
    // encoder other than ours.
    void aGifThatLostAnyLineIsNotWhole_data()
    {
        QTest::addColumn<QStringList>("options");   // of "convert", before the output
        QTest::newRow("photo") << QStringList();
        QTest::newRow("interlaced") << QStringList{u"-interlace"_s, u"GIF"_s};
        QTest::newRow("two frames") << QStringList{path(u"second.png"_s)};
    }
    void aGifThatLostAnyLineIsNotWhole()
    {
        QFETCH(QStringList, options);
        QVERIFY(ImageFiles::Photo(160, 120, 29).save(path(u"first.png"_s)));
        QVERIFY(ImageFiles::Scene(160, 120, 2).save(path(u"second.png"_s)));
        QProcess convert;
        convert.start(u"convert"_s, QStringList{path(u"first.png"_s)} + options + QStringList{path(u"p.gif"_s)});
        QVERIFY(convert.waitForFinished(60000) && convert.exitCode() == 0);
        const QByteArray gif = read(u"p.gif"_s);
        QVERIFY(gif.startsWith("GIF8"));
        QVERIFY(DecodesWhole(path(u"p.gif"_s)));
        QStringList missed;
        for (qsizetype at = 0; at < gif.size(); at += 45) {
            write(u"lost.gif"_s, gif.left(at) + gif.mid(at + 45));
            if (DecodesWhole(path(u"lost.gif"_s)))
                missed << QString::number(at);
        }
        QVERIFY2(missed.isEmpty(), qPrintable(u"taken whole with 45 bytes lost at "_s + missed.join(u", "_s)));
        // Cut short, or a byte of its codes changed into one that names no entry.
        write(u"cut.gif"_s, gif.left(gif.size() - 1));
        QVERIFY(!DecodesWhole(path(u"cut.gif"_s)));
    }

    void aPhotoThatLostOneLineIsNotWhole_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<int>("floor");
        ImageFiles::JpegForm cmyk;
        cmyk.cmyk = true;
        cmyk.quality = 85;
        const auto rows = [&cmyk](const QByteArray& name, const QImage& photo, int progressiveFloor) {
            QTest::newRow(name + ", baseline") << ImageFiles::QtJpeg(photo, false, 85) << 19;
            QTest::newRow(name + ", progressive") << ImageFiles::QtJpeg(photo, true, 85) << progressiveFloor;
            QTest::newRow(name + ", CMYK") << ImageFiles::LibJpeg(photo, cmyk) << 19;
        };
        rows("house 400 x 300", ImageFiles::Scene(400, 300, 2), 14);
        rows("house 1600 x 1200", ImageFiles::Scene(1600, 1200, 2), 14);
        // Lost near a row's end: what stays of the shifted row is a stretch of eight columns, of
        // which the picture's own texture makes two stray from the shift.
        QTest::newRow("house 800 x 600, baseline") << ImageFiles::QtJpeg(ImageFiles::Scene(800, 600, 2), false, 85) << 19;
        rows("noisy 400 x 300", ImageFiles::Photo(400, 300, 29), 11);
    }
    void aPhotoThatLostOneLineIsNotWhole()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(int, floor);
        write(u"whole.jpg"_s, jpeg);
        QVERIFY(DecodesWhole(path(u"whole.jpg"_s)));
        // As 32-bit pixels, read a row at a time: a missed place compares millions of them.
        const QImage whole = QImage::fromData(jpeg).convertToFormat(QImage::Format_RGB32);
        const QList<QByteArray> lines = UUEncodeText(u"p.jpg"_s, jpeg).split('\n');
        // The image data run from the first scan's marker to the end; line n (after the begin
        // line) holds bytes 45 (n - 1) to 45 n - 1.
        const qsizetype first = 1 + jpeg.indexOf("\xFF\xDA") / 45 + 1;
        const qsizetype last = 1 + (jpeg.size() - 2) / 45 - 1;
        QVERIFY(last - first > 40);
        int caught = 0;
        QStringList missed;
        for (int k = 1; k <= 19; ++k) {
            const qsizetype at = first + k * (last - first) / 20;
            QList<QByteArray> lost = lines;
            lost.removeAt(at);
            write(u"lost.uue"_s, lost.join('\n'));
            bool textWhole = false;
            QVERIFY(UUDecodeFile(path(u"lost.uue"_s), path(u"lost.jpg"_s), &textWhole));
            QVERIFY(textWhole);
            if (!DecodesWhole(path(u"lost.jpg"_s))) {
                ++caught;
                continue;
            }
            // The scan the lost bytes were in, and what the picture shows of the loss.
            const qsizetype lostAt = 45 * (at - 1);
            int scan = 0;
            for (qsizetype i = jpeg.indexOf("\xFF\xDA"); i >= 0 && i < lostAt; i = jpeg.indexOf("\xFF\xDA", i + 2))
                ++scan;
            const QImage shown = QImage::fromData(read(u"lost.jpg"_s)).convertToFormat(QImage::Format_RGB32);
            QCOMPARE(shown.size(), whole.size());
            qint64 changed = 0;
            int most = 0;
            for (int y = 0; y < whole.height(); ++y) {
                const auto* before = reinterpret_cast<const QRgb*>(whole.constScanLine(y));
                const auto* after = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
                for (int x = 0; x < whole.width(); ++x) {
                    const QRgb a = before[x], b = after[x];
                    const int by = qMax(qAbs(qRed(a) - qRed(b)), qMax(qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))));
                    changed += by > 0;
                    most = qMax(most, by);
                }
            }
            missed << u"place %1 (scan %2: %3 % of the pixels changed, by up to %4 levels)"_s.arg(k).arg(scan).arg(
                          100.0 * double(changed) / double(whole.width() * whole.height()), 0, 'f', 2).arg(most);
        }
        qInfo("%s: %d of 19 caught%s%s", QTest::currentDataTag(), caught, missed.isEmpty() ? "" : "; missed: ",
              qPrintable(missed.join(u"; "_s)));
        QVERIFY2(caught >= floor, qPrintable(u"%1 of 19 caught"_s.arg(caught)));
    }

    // A check that refuses a sound picture keeps it on the partner's server for ever: a thousand
    // sound pictures of the kinds offices send, small so that they are quick, each whole. Sizes on
    // and off the 8- and 16-pixel grid, qualities from 30 to 100, colour at full, half and quarter
    // resolution, grey, CMYK, progressive, restart markers, tables made for the picture, camera and
    // editor segments, and pictures with a frame, a letterbox or an agency's bar on them.
    void soundPicturesOfEveryKindAreWhole()
    {
        QRandomGenerator random(2026);
        QStringList refused;
        for (int n = 0; n < 1000; ++n) {
            const int width = 16 + int(random.bounded(300));
            const int height = 16 + int(random.bounded(220));
            const quint32 seed = random.generate();
            const int source = int(random.bounded(3));
            QImage picture = source == 0 ? ImageFiles::Scene(width, height, seed)
                           : source == 1 ? ImageFiles::Photo(width, height, seed)
                                         : ImageFiles::Blocks(width, height, seed);
            const int dressing = int(random.bounded(6));
            if (dressing == 1 || dressing == 2 || dressing == 3) {
                QPainter p(&picture);
                const int band = 16 * (1 + int(random.bounded(3)));
                if (dressing == 1) {
                    p.fillRect(0, 0, width, band, Qt::black);
                    p.fillRect(0, height - band, width, band, Qt::black);
                } else if (dressing == 2) {
                    p.setPen(QPen(Qt::white, band));
                    p.drawRect(0, 0, width, height);
                } else {
                    // An agency's bar with its sign standing out of it, on the 16-pixel grid.
                    p.fillRect(0, height - band, width, band, QColor(20, 40, 120));
                    p.fillRect(width / 32 * 16, height - band - 16, width, band + 16, QColor(230, 225, 210));
                }
            }
            ImageFiles::JpegForm form;
            form.quality = 30 + int(random.bounded(71));
            const int kind = int(random.bounded(10));
            form.cmyk = kind == 1 || kind == 2;
            form.progressive = kind == 2 || kind == 3 || kind == 9;
            form.grey = kind == 4;
            form.fullColour = kind == 5;
            form.wideColour = kind == 6;
            form.restartInterval = kind == 7 || kind == 9 ? 1 + random.bounded(20u) : 0;
            form.optimized = kind == 8 || random.bounded(4) == 0;
            QByteArray jpeg = kind == 0 ? ImageFiles::QtJpeg(picture, random.bounded(2) == 1, form.quality) : ImageFiles::LibJpeg(picture, form);
            if (random.bounded(3) == 0)
                jpeg = ImageFiles::WithAppSegments(jpeg);
            QVERIFY(!jpeg.isEmpty());
            write(u"sound.jpg"_s, jpeg);
            if (!DecodesWhole(path(u"sound.jpg"_s)))
                refused << u"%1: %2 x %3, source %4, dressing %5, kind %6, quality %7"_s.arg(n).arg(width).arg(height).arg(source).arg(dressing).arg(kind).arg(form.quality);
        }
        QVERIFY2(refused.isEmpty(), qPrintable(refused.join(u'\n')));
    }

    void failures()
    {
        // No begin line: false, and an empty target is left behind.
        write(QStringLiteral("nobegin.uue"), "#86)C\nend\n");
        write(QStringLiteral("old"), "old bytes");
        QVERIFY(!UUDecodeFile(path(QStringLiteral("nobegin.uue")), path(QStringLiteral("old"))));
        QCOMPARE(read(QStringLiteral("old")), QByteArray());
        // A missing source leaves the target as it was.
        write(QStringLiteral("keep"), "kept");
        QVERIFY(!UUEncodeFile(path(QStringLiteral("missing")), path(QStringLiteral("keep"))));
        QCOMPARE(read(QStringLiteral("keep")), QByteArray("kept"));
        QVERIFY(!UUDecodeFile(path(QStringLiteral("missing")), path(QStringLiteral("keep"))));
        QCOMPARE(read(QStringLiteral("keep")), QByteArray("kept"));
        // A target this computer can not write is the disk's failure, none of a whole text's.
        write(QStringLiteral("whole.uue"), "begin 644 a\n#86)C\n`\nend\n");
        write(QStringLiteral("nofolder"), "a file");
        bool whole = false, written = true;
        QVERIFY(!UUDecodeFile(path(QStringLiteral("whole.uue")), path(QStringLiteral("nofolder/a")), &whole, &written));
        QVERIFY(!written);
        QVERIFY(UUDecodeFile(path(QStringLiteral("whole.uue")), path(QStringLiteral("a")), &whole, &written));
        QVERIFY(whole && written);
    }
};

QTEST_GUILESS_MAIN(TestUuCodec)
#include "tst_uucodec.moc"
