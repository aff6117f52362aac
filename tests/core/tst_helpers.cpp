/*
 * Checks the helper functions for text, file names, system facts and windows, largely as tables of
 * input and expected result. The clock and the list of network interfaces are replaced by
 * functions the tests supply, and cleanup() takes them away again after each test. The
 * configuration folder, by contrast, is shared by the whole run, so an autostart entry outlives
 * its test unless that test removes it.
 */
#include "core/AppState.h"
#include "core/TextHelpers.h"
#include "core/FileHelpers.h"
#include "core/WindowHelpers.h"
#include "core/SystemHelpers.h"
#include "platform/desktop/AppServices.h"
#include "platform/desktop/WindowRegistry.h"
#include "support/FileBytes.h"
#include "support/ScriptedMessages.h"
#include "support/ShownText.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <memory>

using namespace Qt::StringLiterals;

namespace {
// The folder has to exist already. The one-byte default serves tests that care only whether a file
// is there.
void writeFile(const QString& path, const QByteArray& content = "x")
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

NetworkInterfaceInfo nif(bool up, bool loopback, const QStringList& addresses)
{
    NetworkInterfaceInfo info{up, loopback, {}};
    for (const QString& a : addresses)
        info.addresses << QHostAddress(a);
    return info;
}
} // namespace

// Lets the list travel through addColumn and QFETCH, which store values by meta type. It has to
// stand at global scope, outside the unnamed namespace, and ahead of its first use.
Q_DECLARE_METATYPE(QList<NetworkInterfaceInfo>)

class tst_Helpers : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir config;   // the user's configuration folder for the whole run

private slots:
    void initTestCase()
    {
        // Checked before use: a folder that could not be made has an empty path, and an empty
        // XDG_CONFIG_HOME counts as not set, which would send the autostart entry to the real
        // user's configuration.
        QVERIFY(config.isValid());
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    }
    void cleanup()
    {
        // An empty function withdraws the replacement. systemAddressIsNeverLoopback counts on
        // this, as it runs after localIPAddress and sets no source of its own.
        SetClock({});
        SetNetworkInterfaceSource({});
    }

    void normalizeGreek_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normal");
        QTest::newRow("small with tonos") << u"άλφα ώρα"_s << u"ΑΛΦΑ ΩΡΑ"_s;
        QTest::newRow("capital with tonos") << u"Ώ"_s << u"Ω"_s;
        QTest::newRow("every vowel") << u"έήίόύΆΈΊΌΎΉ"_s << u"ΕΗΙΟΥΑΕΙΟΥΗ"_s;
        // Only the tonos is dropped: ώ becomes Ω, but ϊ becomes Ϊ and keeps its two dots.
        QTest::newRow("diaeresis stays") << u"ϊϋ"_s << u"ΪΫ"_s;
        QTest::newRow("latin") << u"Abc 1"_s << u"ABC 1"_s;
    }
    void normalizeGreek()
    {
        QFETCH(QString, text);
        QFETCH(QString, normal);
        QCOMPARE(NormalizeGreek(text), normal);
    }

    // A tooltip shows a value as it stands, whatever markup it holds; a plain one is left alone.
    void plainTipShowsMarkupAsText_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("bold and a local picture") << MarkupValue;
        QTest::newRow("picture alone") << u"<img src=file:///etc/passwd>"_s;
        QTest::newRow("a link") << u"<a href=\"http://x\">Πάτα</a>"_s;
        QTest::newRow("an entity") << u"<b>&amp;</b>"_s;
        QTest::newRow("plain") << u"Σπίτι < 100 τ.μ."_s;
    }
    void plainTipShowsMarkupAsText()
    {
        QFETCH(QString, value);
        QCOMPARE(ShownText(PlainTip(value)), value);
        // Guards the table itself: a value that Qt may take for rich text must look different when
        // shown raw, or its row would pass even if PlainTip did nothing.
        QVERIFY(ShownText(value) != value || !Qt::mightBeRichText(value));
        if (!Qt::mightBeRichText(value))
            QCOMPARE(PlainTip(value), value);
    }

    // Blanks, line feeds and CR LF pairs go from both ends, but a lone carriage return or a tab
    // stays. QString::trimmed() would take those too, so it can't stand in for TrimLines.
    void trimLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("breaks and blanks") << "  \n\n inner text \n  " << "inner text";
        QTest::newRow("only blanks and breaks") << " \n \n " << "";
        QTest::newRow("crlf pairs") << "\r\nx\r\n" << "x";
        QTest::newRow("lone cr stays") << "\rx\r" << "\rx\r";
        QTest::newRow("tabs stay") << "\tx\t" << "\tx\t";
        QTest::newRow("inner breaks stay") << "a\n\nb\n" << "a\n\nb";
        QTest::newRow("empty") << "" << "";
    }
    void trimLines()
    {
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        QCOMPARE(TrimLines(text), trimmed);
    }

    // Each value is turned into text and trimmed at its ends, empty ones are dropped, and the rest
    // are joined with a comma and a blank. Null, "" and a phone number thus give the number alone,
    // with no stray comma.
    void joinNonEmpty_data()
    {
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QString>("joined");
        QTest::newRow("null, empty, phone") << QVariantList{QVariant(), "", "210 1234567"} << "210 1234567";
        QTest::newRow("three") << QVariantList{"a", " b ", 5} << "a, b, 5";
        QTest::newRow("all empty") << QVariantList{QVariant(), "  ", ""} << "";
        QTest::newRow("inner blanks stay") << QVariantList{" Οδός   Ερμού ", "Αθήνα"} << u"Οδός   Ερμού, Αθήνα"_s;
    }
    void joinNonEmpty()
    {
        QFETCH(QVariantList, values);
        QFETCH(QString, joined);
        QCOMPARE(JoinNonEmpty(values), joined);
    }

    // The stamp is the digits of year, month, day, hour and minute, two each, read as one number.
    // 2022-01-01 00:00 gives 2201010000, above the 2147483647 that a signed 32-bit integer holds.
    // 2005-03-04 05:06 would be 0503040506 and loses its leading zero. Seconds are cut off, not
    // rounded.
    void timeStamp_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<qint64>("stamp");
        QTest::newRow("2022 passes 32 bits") << QDateTime(QDate(2022, 1, 1), QTime(0, 0)) << qint64(2201010000);
        QTest::newRow("2005 has nine digits") << QDateTime(QDate(2005, 3, 4), QTime(5, 6)) << qint64(503040506);
        QTest::newRow("24-hour clock") << QDateTime(QDate(2021, 12, 31), QTime(23, 59, 59)) << qint64(2112312359);
    }
    void timeStamp()
    {
        QFETCH(QDateTime, now);
        QFETCH(qint64, stamp);
        SetClock([now] { return now; });
        QCOMPARE(GetTimeStamp(), stamp);
    }

    void newUID()
    {
        static const QRegularExpression hex(u"^[0-9A-F]{32}$"_s);
        QSet<QString> seen;
        for (int i = 0; i < 100; ++i) {
            const QString uid = NewUID();
            QVERIFY2(hex.match(uid).hasMatch(), qPrintable(uid));
            seen.insert(uid);
        }
        // A set keeps equal values once, so a single repeat among the hundred would bring the size
        // below 100.
        QCOMPARE(seen.size(), 100);
    }

    // The extension is cut at the last dot of the whole path, separators ignored, so "/a.b/c"
    // gives ".b/c". With no dot, one is put before the entire text: "name" gives ".name". Only the
    // base name and the last part heed separators, and a backslash counts as one.
    void pathNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("last");
        QTest::newRow("two dots") << "/data/PHOTOS/house.small.jpg" << "house.small" << ".jpg" << "house.small.jpg";
        QTest::newRow("bare name") << "name" << "name" << ".name" << "name";
        QTest::newRow("only an extension") << ".jpg" << "" << ".jpg" << ".jpg";
        QTest::newRow("ends in a dot") << "a/name." << "name" << "." << "name.";
        QTest::newRow("folder") << "/data/PHOTOS/" << "" << "./data/PHOTOS/" << "";
        QTest::newRow("dot in a folder") << "/a.b/c" << "c" << ".b/c" << "c";
        QTest::newRow("backslashes") << "C:\\x\\y.txt" << "y" << ".txt" << "y.txt";
        QTest::newRow("empty") << "" << "" << "" << "";
    }
    void pathNames()
    {
        QFETCH(QString, path);
        QFETCH(QString, base);
        QFETCH(QString, extension);
        QFETCH(QString, last);
        QCOMPARE(FileBaseName(path), base);
        QCOMPARE(FileExtension(path), extension);
        QCOMPARE(LastPathPart(path), last);
    }

    // Star and question mark are wildcards, but brackets are ordinary characters. Folders and
    // hidden files do not count as found. A path ending in a slash asks whether the folder holds
    // any visible file.
    void fileExists_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("found");
        QTest::newRow("file") << "a.jpg" << true;
        QTest::newRow("star") << "*.jpg" << true;
        QTest::newRow("question mark") << "a.?pg" << true;
        QTest::newRow("no match") << "*.png" << false;
        QTest::newRow("bracket is no class") << "[ab].jpg" << false;
        QTest::newRow("name with bracket") << "b[1].txt" << true;
        QTest::newRow("hidden") << ".hidden" << false;
        QTest::newRow("hidden by pattern") << ".h*" << false;
        QTest::newRow("folder") << "sub" << false;
        QTest::newRow("folder holding a hidden file only") << "sub/" << false;
        QTest::newRow("folder holding a file") << "plain/" << true;
        QTest::newRow("star dot star finds names without a dot") << "plain/*.*" << true;
        QTest::newRow("missing folder") << "missing/a.jpg" << false;
        QTest::newRow("missing folder pattern") << "missing/*" << false;
    }
    void fileExists()
    {
        QFETCH(QString, pattern);
        QFETCH(bool, found);
        QTemporaryDir dir;
        const QString root = dir.path() + QLatin1Char('/');
        writeFile(root + u"a.jpg"_s);
        writeFile(root + u"b[1].txt"_s);
        writeFile(root + u".hidden"_s);
        QVERIFY(QDir(root).mkdir(u"sub"_s));
        writeFile(root + u"sub/.x"_s);
        QVERIFY(QDir(root).mkdir(u"plain"_s));
        writeFile(root + u"plain/noext"_s);
        QCOMPARE(FileExists(root + pattern), found);
    }

    void ensureTempFolder()
    {
        TestFolder folder(false);
        EnsureTempFolder();
        QVERIFY(QFileInfo(folder.file(u"Temp"_s)).isDir());
        EnsureTempFolder();   // already there: nothing happens
        QVERIFY(QDir(folder.path()).rmdir(u"Temp"_s));
        // A file now stands where the folder should go. It must be left with its content intact,
        // and the call simply returns.
        writeFile(folder.file(u"Temp"_s), "data");
        EnsureTempFolder();
        QCOMPARE(FileBytes(folder.file(u"Temp"_s)), QByteArray("data"));
    }

    void localIPAddress_data()
    {
        QTest::addColumn<QList<NetworkInterfaceInfo>>("interfaces");
        QTest::addColumn<QString>("address");
        QTest::newRow("none") << QList<NetworkInterfaceInfo>{} << "192.168.0.1";
        QTest::newRow("loopback only") << QList{nif(true, true, {"127.0.0.1"})} << "192.168.0.1";
        QTest::newRow("interface down") << QList{nif(false, false, {"10.0.0.5"})} << "192.168.0.1";
        QTest::newRow("ipv6 only") << QList{nif(true, false, {"fe80::1"})} << "192.168.0.1";
        QTest::newRow("first ipv4 of the first usable")
            << QList{nif(true, true, {"127.0.0.1"}), nif(false, false, {"10.0.0.9"}),
                     nif(true, false, {"fe80::1", "192.168.1.20", "192.168.1.21"}), nif(true, false, {"10.0.0.7"})}
            << "192.168.1.20";
    }
    void localIPAddress()
    {
        QFETCH(QList<NetworkInterfaceInfo>, interfaces);
        QFETCH(QString, address);
        SetNetworkInterfaceSource([interfaces] { return interfaces; });
        QCOMPARE(GetLocalIPAddress(), address);
    }

    // Asks the machine's real interfaces, whose addresses differ from place to place, so only the
    // prefix can be checked.
    void systemAddressIsNeverLoopback()
    {
        QVERIFY(!GetLocalIPAddress().startsWith(u"127."_s));
    }

    // The result tells whether the call changed anything: true for writing or deleting the entry,
    // false when it was already there or already gone.
    void reminderAutorun()
    {
        const QString file = config.path() + u"/autostart/Brinomel.desktop"_s;
        QCOMPARE(GetSpecialFolder(CSIDL_STARTUP), config.path() + u"/autostart"_s);
        SetAppFolder(u"/opt/Orv alis$/"_s);
        QVERIFY(SetReminderAutorun(true));
        SetAppFolder(QString());
        // The dollar sign is escaped twice: quoting in an Exec line makes it \$, and the escaping
        // of string values in a desktop entry doubles the backslash. The file therefore holds two
        // backslashes before it. The blank needs only the quotes.
        QCOMPARE(FileBytes(file), QByteArray("[Desktop Entry]\nType=Application\nName=Brinomel\n"
                                            "Exec=\"/opt/Orv alis\\\\$/Brinomel\"\n"));

        // Switched on again, an entry the user edited stays as it is.
        writeFile(file, "edited");
        QVERIFY(!SetReminderAutorun(true));
        QCOMPARE(FileBytes(file), QByteArray("edited"));

        // Switching off deletes the entry even though it was edited, unlike switching on, which
        // respects the edit.
        QVERIFY(SetReminderAutorun(false));
        QVERIFY(!QFile::exists(file));
        QVERIFY(!SetReminderAutorun(false));
    }

    // The entry is read line by line: a folder name that would break the Exec line, and so could add
    // a line that runs something else, is refused with a message and no entry is written.
    void reminderAutorunRefusesAFolderTheEntryCannotHold_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("line feed") << u"/home/u/x\nExec=/bin/echo INJECTED\n/"_s;
        QTest::newRow("carriage return") << u"/home/u/x\rExec=/bin/echo INJECTED/"_s;
        QTest::newRow("tab") << u"/home/u/x\ty/"_s;
        // The letter y ends the hex escape. A hex digit in its place would be read as part of the
        // character code.
        QTest::newRow("escape") << u"/home/u/x\x1by/"_s;
        QTest::newRow("delete") << u"/home/u/x\x7fy/"_s;
        // Unicode counts U+0085 and U+2028 as line breaks too, so refusing only line feed and
        // carriage return would not be enough.
        QTest::newRow("next line") << u"/home/u/x\u0085Exec=/bin/echo INJECTED/"_s;
        QTest::newRow("line separator") << u"/home/u/x\u2028Exec=/bin/echo INJECTED/"_s;
    }
    void reminderAutorunRefusesAFolderTheEntryCannotHold()
    {
        QFETCH(QString, folder);
        const QString file = config.path() + u"/autostart/Brinomel.desktop"_s;
        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        SetAppFolder(folder);
        // The result is kept and checked later, so the program folder is reset before a failing
        // check can leave the test.
        const bool made = SetReminderAutorun(true);
        SetAppFolder(QString());
        QVERIFY2(!made, FileBytes(file).constData());
        QVERIFY(!QFile::exists(file));
        QCOMPARE(msgs.texts(), QStringList{u"Ο φάκελος του προγράμματος «"_s + folder
                                           + u"» περιέχει αλλαγή γραμμής ή άλλο χαρακτήρα ελέγχου στο όνομά του, "
                                             "γι' αυτό το πρόγραμμα υπενθυμίσεων δεν μπήκε στην αυτόματη εκκίνηση."_s});
    }

    void userRegistry()
    {
        const QString desktop = u"Control Panel\\Desktop"_s;
        // A value that was never set reads as an empty string, not as an error.
        QCOMPARE(GetUserRegValue(desktop, u"SmoothScroll"_s), QString());
        SetUserRegValue(desktop, u"SmoothScroll"_s, 1, REG_DWORD);
        // Values come back as text whatever type they were stored with, so the number 1 reads as
        // "1".
        QCOMPARE(GetUserRegValue(desktop, u"SmoothScroll"_s), u"1"_s);
        SetUserRegValue(desktop, u"Wallpaper"_s, u"x y"_s, REG_SZ);
        QCOMPARE(GetUserRegValue(desktop, u"Wallpaper"_s), u"x y"_s);
        // A type that is neither REG_DWORD nor REG_SZ stores nothing, and the value goes on
        // reading as empty.
        SetUserRegValue(desktop, u"Other"_s, 1, 3);
        QCOMPARE(GetUserRegValue(desktop, u"Other"_s), QString());
        // Keys are never created.
        SetUserRegValue(u"Software\\Nowhere"_s, u"v"_s, 1, REG_DWORD);
        QCOMPARE(GetUserRegValue(u"Software\\Nowhere"_s, u"v"_s), QString());
    }

    // Names need not be unique. Windows are kept in the order they registered, and a search by
    // name returns the earliest one still alive.
    void formsByName()
    {
        auto first = std::make_unique<QWidget>();
        first->setObjectName(u"frmClient_List"_s);
        WindowRegistry::Register(first.get());
        auto second = std::make_unique<QWidget>();
        second->setObjectName(u"frmClient_List"_s);
        WindowRegistry::Register(second.get());
        QCOMPARE(WindowRegistry::Windows(), (QList<QWidget*>{first.get(), second.get()}));

        QVERIFY(IsFormLoaded(u"frmClient_List"_s));
        // Differs from the registered name only in one capital letter, so names are matched by
        // case.
        QVERIFY(!IsFormLoaded(u"frmCLient_List"_s));
        QVERIFY(!ActivateForm(u"frmNone"_s));

        first->showMinimized();
        second->show();
        // The earlier window is brought back although its namesake is already visible.
        QVERIFY(ActivateForm(u"frmClient_List"_s));
        QVERIFY(!first->isMinimized());
        QVERIFY(first->isVisible());

        // Destroying a window takes it out of the registry with no further call, and the name then
        // leads to the second one.
        first.reset();
        QCOMPARE(WindowRegistry::Find(u"frmClient_List"_s), second.get());
        second.reset();
        QVERIFY(!IsFormLoaded(u"frmClient_List"_s));
        QVERIFY(WindowRegistry::Windows().isEmpty());
    }

    // For a form inside an MDI area, the sub-window around it has to be restored and activated,
    // not just the form. The area owns both forms once they are added, so they are not deleted
    // here.
    void activateMdiChild()
    {
        QMdiArea area;
        area.resize(400, 300);
        area.show();
        auto* list = new QWidget;
        list->setObjectName(u"frmEstate_List"_s);
        WindowRegistry::Register(list);
        QMdiSubWindow* sub = area.addSubWindow(list);
        sub->show();
        auto* other = new QWidget;
        area.addSubWindow(other)->show();
        // The list is in order of creation, so its last entry is the other form. The one looked
        // for starts out both inactive and minimized.
        area.setActiveSubWindow(area.subWindowList().last());
        sub->showMinimized();

        QVERIFY(ActivateForm(u"frmEstate_List"_s));
        QCOMPARE(area.activeSubWindow(), sub);
        QVERIFY(!sub->isMinimized());
    }

    // The arguments are left, top, width and height. The size is compared in device-independent
    // units: on a screen scaled by two the picture has 40 by 60 pixels but still counts as 20 by
    // 30.
    void capturePicture()
    {
        QWidget w;
        w.resize(100, 60);
        QPalette p = w.palette();
        p.setColor(QPalette::Window, Qt::red);
        w.setPalette(p);
        w.setAutoFillBackground(true);
        const QPixmap picture = CapturePicture(&w, 10, 5, 20, 30);
        QCOMPARE(picture.deviceIndependentSize().toSize(), QSize(20, 30));
        QCOMPARE(picture.toImage().pixelColor(3, 3), QColor(Qt::red));
    }
};

QTEST_MAIN(tst_Helpers)
#include "tst_helpers.moc"
