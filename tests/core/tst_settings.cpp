/*
 * Checks how a station's settings travel to disk and back: the settings file of scrambled records
 * with a length before each, and the plain options file of key and value lines. The helpers before
 * the class build such files record by record, take them apart again and list the options by name,
 * so that tests can set and compare them from tables. Each test makes its own TestFolder but
 * shares the one settings() object, so the reading tests first put in values the file does not
 * hold and then see what was replaced, reset or left alone. The rest covers start without a
 * settings file, remembered offices and workgroups.
 */
#include "core/AppState.h"
#include "core/Startup.h"
#include "core/Databases.h"
#include "core/Cipher.h"
#include "core/Settings.h"
#include "core/OfficeIdentity.h"
#include "platform/files/OwnFiles.h"
#include "platform/files/CodePage.h"
#include "support/FileBytes.h"
#include "support/FullDisk.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>
#include <optional>
#include <variant>

namespace {

// One record as the settings file holds it: a length of four bytes, then the scrambled text. The
// length counts the scrambled bytes, not the letters of the text. Latin-1 turns each scrambled
// character into one byte.
QByteArray Record(const QString& text)
{
    bool ok = false;
    const QByteArray scrambled = ScrambleText(text, &ok).toLatin1();
    Q_ASSERT(ok);
    char prefix[4];
    // The file's lengths are little-endian, whatever the machine that runs the test.
    qToLittleEndian<qint32>(qint32(scrambled.size()), prefix);
    return QByteArray(prefix, 4) + scrambled;
}

// The 26 plain records of a complete file; reserved records hold values of their own.
QStringList FullRecords()
{
    // The position is the meaning, so the order must stay. Counted from 1, the header is record 1,
    // the station code 4, the database folder 10, the web port 12, the custom language 23 and its
    // font 24, and the LAN pair 25 and 26. Tests that replace records[9] therefore change the
    // database folder.
    return {QStringLiteral("Orvalis Version 2.0"), QStringLiteral("r2"), QStringLiteral("r3"),
            QStringLiteral("8F1C0A2E-4D6B-4B7A-9E21-0C5D3F7A9B11"), QStringLiteral("-5"), QStringLiteral("6"),
            QStringLiteral("7"), QStringLiteral("r8 ελληνικά"), QStringLiteral("9"), QStringLiteral("/srv/orvalis/data"),
            QStringLiteral("www.example.gr"), QStringLiteral("8080"), QStringLiteral("γραφείο"),
            QStringLiteral("κωδικός"), QStringLiteral("r15"), QStringLiteral("16"), QStringLiteral("r17"),
            QStringLiteral("r18"), QStringLiteral("r19"), QStringLiteral("proxy.lan"), QStringLiteral("3128"),
            QStringLiteral("1"), QStringLiteral("Ιταλικά"), QStringLiteral("2"), QStringLiteral("1"),
            QStringLiteral("/mnt/office")};
}

// A record as files written with the key alone hold it.
QByteArray KeyOnlyRecord(const QString& text)
{
    Cipher c;
    c.setKeyString(ScrambleKey().toLatin1());
    // The text must fit code page 1253, because the optional is used without a check.
    c.setText(*ToCodePage1253(text));
    c.DoXor();
    c.Stretch();
    char prefix[4];
    // Taken after Stretch, since the prefix has to count the bytes that really follow it.
    qToLittleEndian<qint32>(qint32(c.Text().size()), prefix);
    return QByteArray(prefix, 4) + c.Text();
}

// Joins the records with nothing between them; the lengths alone tell them apart. The second
// argument chooses how each is scrambled, so the same plain records can make a file of either
// kind.
QByteArray File(const QStringList& records, QByteArray (*record)(const QString&) = Record)
{
    QByteArray content;
    for (const QString& r : records)
        content += record(r);
    return content;
}

// The plain records of a settings file.
QStringList Records(const QByteArray& content)
{
    QStringList out;
    // For whole files only: each length is used as it is read, and fewer than four bytes at the
    // end stop the loop. Unscrambled below is the one that tells a broken file apart.
    for (qsizetype at = 0; at + 4 <= content.size();) {
        const qint32 length = qFromLittleEndian<qint32>(content.constData() + at);
        out << UnscrambleText(QString::fromLatin1(content.mid(at + 4, length)));
        at += 4 + length;
    }
    return out;
}

// Every setting the two files hold, by name, for the table of option sets.
struct Member
{
    const char* name;
    std::variant<QString*, qint32*, quint8*> at;
};

const std::vector<Member>& Members()
{
    // Built once, so the addresses are good only as long as settings() keeps returning the same
    // object. An option that is not listed here is neither reset nor compared by
    // writesTheFilesOfToday.
    static const std::vector<Member> members = {
        {"StationCode", &settings().StationCode}, {"DBFolder", &settings().DBFolder}, {"WebServer", &settings().WebServer},
        {"WebPort", &settings().WebPort}, {"WebUserName", &settings().WebUserName}, {"WebPassword", &settings().WebPassword},
        {"Proxy", &settings().Proxy}, {"ProxyPort", &settings().ProxyPort}, {"UseProxy", &settings().UseProxy},
        {"CustomLanguage", &settings().CustomLanguage}, {"CustomLanguageFont", &settings().CustomLanguageFont},
        {"LanSync", &settings().LanSync}, {"LanDBFolder", &settings().LanDBFolder}, {"PhotosFolder", &settings().PhotosFolder},
        {"ServerPhotosFolder", &settings().ServerPhotosFolder}, {"Gridlines", &settings().Gridlines},
        {"AutorunReminder", &settings().AutorunReminder}, {"HideCountries", &settings().HideCountries},
        {"HideRegions", &settings().HideRegions}, {"ViewCelebrations", &settings().ViewCelebrations}, {"CreateLog", &settings().CreateLog},
        {"ClientListLayout", &settings().ClientListLayout}, {"BackupFolder", &settings().BackupFolder},
        {"BackupPeriod", &settings().BackupPeriod}, {"BackupKeepDays", &settings().BackupKeepDays},
        {"BackupKeepWeeks", &settings().BackupKeepWeeks}, {"BackupKeepMonths", &settings().BackupKeepMonths}};
    return members;
}

// The values a run starts with, before any file is read.
void SetDefaultOptions()
{
    // Empties each text and sets each number to 0; the four backup numbers then get their own
    // starting values, which have to come after this loop.
    for (const Member& m : Members())
        std::visit([](auto* at) { *at = {}; }, m.at);
    settings().BackupPeriod = 60;
    settings().BackupKeepDays = 14;
    settings().BackupKeepWeeks = 8;
    settings().BackupKeepMonths = 12;
}

void SetOptions(const QVariantMap& values)
{
    // Changes only the options named in the map. A name that is not in Members() is passed over in
    // silence, so a misspelt key in a data row sets nothing. Each value is converted to the
    // field's own type: 255 given as an int becomes a quint8 of 255.
    for (const Member& m : Members())
        if (values.contains(QLatin1String(m.name)))
            std::visit([&](auto* at) { *at = values.value(QLatin1String(m.name)).value<std::remove_pointer_t<decltype(at)>>(); }, m.at);
}

QVariant OptionValue(const Member& m)
{
    return std::visit([](auto* at) { return QVariant::fromValue(*at); }, m.at);
}

// A settings file's records, each as its plain bytes in the code page, and as long as its scramble.
struct PlainRecords
{
    // The two lists run side by side: lengths[i] is the scrambled size of plain[i].
    QList<QByteArray> plain;
    QList<qint32> lengths;
};

// Strict where Records is not: a cut length, a negative one, a record that runs past the end or a
// text outside the code page gives nullopt. An empty file is no error and gives two empty lists.
std::optional<PlainRecords> Unscrambled(const QByteArray& content)
{
    PlainRecords out;
    qsizetype at = 0;
    while (at < content.size()) {
        if (at + 4 > content.size())
            return std::nullopt;
        const qint32 length = qFromLittleEndian<qint32>(content.constData() + at);
        // The negative case has to be caught here, since a negative length would move the position
        // backwards.
        if (length < 0 || at + 4 + length > content.size())
            return std::nullopt;
        const std::optional<QByteArray> plain = ToCodePage1253(UnscrambleText(QString::fromLatin1(content.mid(at + 4, length))));
        if (!plain)
            return std::nullopt;
        out.plain << *plain;
        out.lengths << length;
        at += 4 + length;
    }
    return out;
}

QString ExpectedFile(const QString& name)
{
    // Gives an empty string when the file is not found, which the caller checks before it
    // compares.
    return QFINDTESTDATA(QStringLiteral("data/settings/") + name);
}

// Marks that no test file holds, so a test can tell a setting left alone from one that was read or
// reset to a failure value.
void SetSomeSettings()
{
    settings().StationCode = QStringLiteral("before");
    settings().DBFolder = QStringLiteral("/before");
    settings().PhotosFolder = QStringLiteral("/before/PHOTOS/");
    settings().WebPort = 99;
    settings().CustomLanguage = QStringLiteral("before");
    settings().LanSync = 1;
    settings().LanDBFolder = QStringLiteral("/before-lan");
}

}

class tst_Settings : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs this before each test and each data row, so a variable set in the shell that
    // starts the tests does not reach them.
    void init() { qunsetenv("ORVALIS_SCRAMBLE_KEY"); }

    void readsEveryRecord_data()
    {
        QTest::addColumn<bool>("keyOnly");
        QTest::newRow("records salted") << false;
        QTest::newRow("records of the key alone") << true;
    }
    void readsEveryRecord()
    {
        // Both kinds of record have to give exactly the same settings, so one list of expectations
        // serves the two rows.
        QFETCH(bool, keyOnly);
        TestFolder folder(false);
        WriteFileBytes(SettingsFilePath(), keyOnly ? File(FullRecords(), KeyOnlyRecord) : File(FullRecords()));
        QVERIFY(ReadSettings());
        QCOMPARE(settings().StationCode, QStringLiteral("8F1C0A2E-4D6B-4B7A-9E21-0C5D3F7A9B11"));
        QCOMPARE(settings().DBFolder, QStringLiteral("/srv/orvalis/data"));
        // Not a record of the file: it follows from the database folder read just before.
        QCOMPARE(settings().PhotosFolder, QStringLiteral("/srv/orvalis/data/PHOTOS/"));
        QCOMPARE(settings().WebServer, QStringLiteral("www.example.gr"));
        QCOMPARE(settings().WebPort, 8080);
        QCOMPARE(settings().WebUserName, QStringLiteral("γραφείο"));
        QCOMPARE(settings().WebPassword, QStringLiteral("κωδικός"));
        QCOMPARE(settings().Proxy, QStringLiteral("proxy.lan"));
        QCOMPARE(settings().ProxyPort, 3128);
        QCOMPARE(settings().UseProxy, quint8(1));
        QCOMPARE(settings().CustomLanguage, QStringLiteral("Ιταλικά"));
        QCOMPARE(settings().CustomLanguageFont, quint8(2));
        QCOMPARE(settings().LanSync, quint8(1));
        QCOMPARE(settings().LanDBFolder, QStringLiteral("/mnt/office"));
    }

    // The two files, written from a table of option sets, hold the bytes today's program wrote for
    // them (data/settings/<row>.SET and .INI). The settings file's scramble draws fresh bytes on every
    // save, so its records are compared as their plain bytes and their lengths.
    // ORVALIS_WRITE_SETTINGS_FILES=folder writes the expected files anew there.
    void writesTheFilesOfToday_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<bool>("maximized");
        // Laid over the values when the expectations are built, so a row names here only the
        // options that come back changed.
        QTest::addColumn<QVariantMap>("readBack");   // what reads back otherwise than it was set
        const QString greek = QStringLiteral("Άρης Ώρα Ϊϊΐ ΰ ης τους");
        QTest::newRow("defaults") << "defaults" << QVariantMap() << false << QVariantMap{{"DBFolder", QString()}};
        QTest::newRow("Greek in every text")
            << "greek"
            << QVariantMap{{"StationCode", QStringLiteral("Σταθμός Ύψιλον")}, {"DBFolder", QStringLiteral("/srv/Γραφείο Πώλησης/δεδομένα")},
                           {"WebServer", QStringLiteral("ιστότοπος.gr")}, {"WebPort", 21},
                           {"WebUserName", QStringLiteral("χρήστης")}, {"WebPassword", QStringLiteral("μυστικός κωδικός")},
                           {"Proxy", QStringLiteral("διαμεσολαβητής")}, {"ProxyPort", 8080}, {"UseProxy", 1},
                           {"CustomLanguage", QStringLiteral("Ελληνικά")}, {"CustomLanguageFont", 1}, {"LanSync", 1},
                           {"LanDBFolder", QStringLiteral("/mnt/Κοινός φάκελος")}, {"Gridlines", 1},
                           {"AutorunReminder", 1}, {"HideCountries", 1}, {"HideRegions", 1}, {"ViewCelebrations", 1},
                           {"CreateLog", 1}, {"ClientListLayout", QStringLiteral("Επώνυμο:120,Τηλέφωνο:80")},
                           {"BackupFolder", QStringLiteral("/mnt/Αντίγραφα ασφαλείας")}, {"BackupPeriod", 30},
                           {"BackupKeepDays", 7}, {"BackupKeepWeeks", 4}, {"BackupKeepMonths", 24},
                           {"ServerPhotosFolder", greek}}
            << true << QVariantMap();
        QTest::newRow("empty texts, flags on")
            << "empty"
            << QVariantMap{{"StationCode", QString()}, {"WebServer", QString()}, {"UseProxy", 1}, {"LanSync", 1},
                           {"LanDBFolder", QString()}, {"Gridlines", 1}, {"CreateLog", 1}, {"ClientListLayout", QString()}}
            << false << QVariantMap{{"DBFolder", QString()}};
        // The largest and smallest numbers that must come back unchanged: both ends of a 32-bit
        // integer, 255 for a byte, and 0 and 100000 for the backup numbers.
        QTest::newRow("numbers at their edges")
            << "edges"
            << QVariantMap{{"DBFolder", QStringLiteral("/d")}, {"WebPort", std::numeric_limits<qint32>::max()},
                           {"ProxyPort", std::numeric_limits<qint32>::min()}, {"UseProxy", 255}, {"CustomLanguageFont", 255},
                           {"LanSync", 255}, {"Gridlines", 255}, {"AutorunReminder", 2}, {"BackupPeriod", 0},
                           {"BackupKeepDays", 100000}, {"BackupKeepWeeks", 0}, {"BackupKeepMonths", 1}}
            << true << QVariantMap();
        // Beyond 0 to 100000 a backup number reads back as its default: 100001 becomes 60, -1
        // becomes 14 and the smallest integer becomes 8. 100000 is still inside and is kept.
        QTest::newRow("backup numbers out of range")
            << "outofrange"
            << QVariantMap{{"DBFolder", QStringLiteral("/d")}, {"BackupPeriod", 100001}, {"BackupKeepDays", -1},
                           {"BackupKeepWeeks", std::numeric_limits<qint32>::min()}, {"BackupKeepMonths", 100000}}
            << false << QVariantMap{{"BackupPeriod", 60}, {"BackupKeepDays", 14}, {"BackupKeepWeeks", 8}};
        QTest::newRow("proxy on")
            << "proxyon"
            << QVariantMap{{"DBFolder", QStringLiteral("/d")}, {"Proxy", QStringLiteral("proxy.example.gr")}, {"ProxyPort", 3128}, {"UseProxy", 1}}
            << false << QVariantMap();
        QTest::newRow("proxy off")
            << "proxyoff"
            << QVariantMap{{"DBFolder", QStringLiteral("/d")}, {"Proxy", QStringLiteral("proxy.example.gr")}, {"ProxyPort", 3128}, {"UseProxy", 0}}
            << false << QVariantMap();
        // With LAN synchronisation on, the photos still follow the station's own database folder
        // and not the office's.
        QTest::newRow("LAN synchronisation on")
            << "lansync"
            << QVariantMap{{"DBFolder", QStringLiteral("/home/σταθμός/Orvalis")}, {"LanSync", 1},
                           {"LanDBFolder", QStringLiteral("/mnt/γραφείο/δεδομένα")}}
            << false << QVariantMap{{"PhotosFolder", QStringLiteral("/home/σταθμός/Orvalis/PHOTOS/")}};
        // No photos folder can be made from a server's address, so the one named in the options is
        // used, with a slash added at its end.
        QTest::newRow("server office's photo folder")
            << "serverphotos"
            << QVariantMap{{"DBFolder", QStringLiteral("postgresql://server/office")},
                           {"ServerPhotosFolder", QStringLiteral("/mnt/κοινός φάκελος/PHOTOS")}}
            << false << QVariantMap{{"PhotosFolder", QStringLiteral("/mnt/κοινός φάκελος/PHOTOS/")}};
        // The two texts treat blanks differently. The list layout loses all of them, while the
        // backup folder loses those at its ends and keeps the one inside backup dir.
        QTest::newRow("blanks in options")
            << "blanks"
            << QVariantMap{{"DBFolder", QStringLiteral("/d")}, {"ClientListLayout", QStringLiteral("name: 120, phone :80")},
                           {"BackupFolder", QStringLiteral("  /mnt/backup dir ")}}
            << false
            << QVariantMap{{"ClientListLayout", QStringLiteral("name:120,phone:80")}, {"BackupFolder", QStringLiteral("/mnt/backup dir")}};
    }
    void writesTheFilesOfToday()
    {
        QFETCH(QString, file);
        QFETCH(QVariantMap, values);
        QFETCH(bool, maximized);
        QFETCH(QVariantMap, readBack);
        TestFolder folder(false);
        // The records nothing reads and the options lines kept as read come from the files the run began with.
        WriteFileBytes(SettingsFilePath(), File(FullRecords()));
        WriteFileBytes(OptionsFilePath(), "Estates = E1,E2\r\nRequests = R1\r\nRExecute = x\r\n");
        QVERIFY(ReadSettings());
        ReadIniSettings();
        // After both reads, so the options come from the data row alone, while whatever the
        // program carries over from the files stays as it was read.
        SetDefaultOptions();
        SetOptions(values);
        QVERIFY(SaveSettings());
        QVERIFY(SaveIniSettings(maximized));

        const QByteArray settingsFile = FileBytes(SettingsFilePath());
        const QByteArray optionsFile = FileBytes(OptionsFilePath());
        // Stands before the comparisons, so the files are written even when they differ from the
        // expected ones, which is just when new ones are wanted.
        if (const QString to = qEnvironmentVariable("ORVALIS_WRITE_SETTINGS_FILES"); !to.isEmpty()) {
            QDir().mkpath(to);
            WriteFileBytes(to + u'/' + file + QStringLiteral(".SET"), settingsFile);
            WriteFileBytes(to + u'/' + file + QStringLiteral(".INI"), optionsFile);
        }
        const QString expectedSettings = ExpectedFile(file + QStringLiteral(".SET"));
        const QString expectedOptions = ExpectedFile(file + QStringLiteral(".INI"));
        QVERIFY(!expectedSettings.isEmpty() && !expectedOptions.isEmpty());
        // Nothing in the options file is random, so it can be compared byte for byte.
        QCOMPARE(optionsFile, FileBytes(expectedOptions));
        const std::optional<PlainRecords> written = Unscrambled(settingsFile);
        const std::optional<PlainRecords> today = Unscrambled(FileBytes(expectedSettings));
        QVERIFY(written && today);
        QCOMPARE(written->plain.size(), 26);
        QCOMPARE(written->plain, today->plain);
        // Fresh random bytes may change what a record looks like but not how long it is.
        QCOMPARE(written->lengths, today->lengths);

        // Read back, every setting holds what was set (or its file's reading of it).
        SetDefaultOptions();
        // Built in three layers, each over the one before: defaults, the values set, then what
        // reads back differently. For BackupPeriod in the row out of range that is 60, then
        // 100001, then 60 again.
        QVariantMap expected;
        for (const Member& m : Members())
            expected.insert(QLatin1String(m.name), OptionValue(m));
        for (const QVariantMap& over : {values, readBack})
            for (auto it = over.begin(); it != over.end(); ++it)
                expected.insert(it.key(), it.value());
        // An empty database folder is not read back as empty but as the data folder.
        if (expected.value(QStringLiteral("DBFolder")).toString().isEmpty())
            expected.insert(QStringLiteral("DBFolder"), DataFolder());
        // Wrong values everywhere the reader should write, so an option it passed over stands out.
        // Gridlines 9 is a value no data row sets.
        SetSomeSettings();
        SetOptions({{"ClientListLayout", QStringLiteral("old")}, {"BackupFolder", QStringLiteral("old")}, {"BackupPeriod", 1},
                    {"ServerPhotosFolder", QStringLiteral("old")}, {"Gridlines", 9}});
        QVERIFY(ReadSettings());
        // The window state is returned and not kept among the options: 2 for maximized, 0
        // otherwise.
        QCOMPARE(ReadIniSettings(), std::optional<int>(maximized ? 2 : 0));
        for (const Member& m : Members()) {
            const QString name = QLatin1String(m.name);
            // Checked only in the rows that state it, because in the others no value was set to
            // compare with.
            if (name == QLatin1String("PhotosFolder") && !readBack.contains(name))
                continue;   // follows the database folder
            const QVariant want = expected.value(name);
            std::visit([&](auto* at) {
                using T = std::remove_pointer_t<decltype(at)>;
                // The branch is chosen at compile time, since a QString and a number need
                // different text in the failure message.
                if constexpr (std::is_same_v<T, QString>)
                    QVERIFY2(*at == want.toString(), qPrintable(name + QStringLiteral(": ") + *at + QStringLiteral(" != ") + want.toString()));
                else
                    QVERIFY2(*at == want.value<T>(), qPrintable(name + QStringLiteral(": ") + QString::number(*at) + QStringLiteral(" != ") + want.toString()));
            }, m.at);
        }
    }

    void saveThenReadKeepsEveryRecord()
    {
        TestFolder folder(false);
        const QByteArray original = File(FullRecords());
        WriteFileBytes(SettingsFilePath(), original);
        // Readable by group and others on purpose: the save has to leave a file that only its
        // owner can read and write, as it holds passwords.
        QFile::setPermissions(SettingsFilePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        QVERIFY(ReadSettings());
        QVERIFY(SaveSettings());
        QCOMPARE(Records(FileBytes(SettingsFilePath())), FullRecords());   // the reserved records included
        // Qt reports the rights of the current user beside those of the owner, hence the User
        // flags on a file of one's own.
        QCOMPARE(QFile::permissions(SettingsFilePath()), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

        settings().WebPassword = QStringLiteral("νέος");
        settings().LanSync = 0;
        QVERIFY(SaveSettings());
        // Changed in memory after the save, so the values compared below can only have come from
        // the file.
        settings().WebPassword.clear();
        settings().LanSync = 1;
        QVERIFY(ReadSettings());
        QCOMPARE(settings().WebPassword, QStringLiteral("νέος"));
        QCOMPARE(settings().LanSync, quint8(0));
        QCOMPARE(settings().StationCode, QStringLiteral("8F1C0A2E-4D6B-4B7A-9E21-0C5D3F7A9B11"));
    }

    void saveRefusesTextTheCodePageCanNotHold()
    {
        TestFolder folder(false);
        const QByteArray original = File(FullRecords());
        WriteFileBytes(SettingsFilePath(), original);
        QVERIFY(ReadSettings());
        // Cyrillic letters have no place in code page 1253. The save has to fail as a whole and
        // leave the old bytes, and not store a password with letters replaced.
        settings().WebPassword = QStringLiteral("пароль");
        QVERIFY(!SaveSettings());
        QCOMPARE(FileBytes(SettingsFilePath()), original);
    }

    // A disk that takes no more: both files keep their bytes and the saves fail, never an empty
    // file the program could not start with.
    void aFullDiskLeavesTheFilesAsTheyWere()
    {
        TestFolder folder(false);
        FullDisk disk(folder.path() + QStringLiteral("disk"), 64);
        if (!disk.mounted())
            QSKIP("a disk of its own needs root's mount");
        // Moves both files to the small disk. They are written while there is still room, and only
        // then is the disk filled.
        SetAppFolder(folder.path() + QStringLiteral("disk/"));
        const QByteArray original = File(FullRecords());
        WriteFileBytes(SettingsFilePath(), original);
        QVERIFY(ReadSettings());
        QVERIFY(SaveIniSettings(false));
        // Kept for the comparison at the end; the check that it is not empty makes sure there was
        // something to lose.
        const QByteArray options = FileBytes(OptionsFilePath());
        QVERIFY(!options.isEmpty());
        QVERIFY(disk.Fill());
        settings().WebPassword = QStringLiteral("νέος");
        QVERIFY(!SaveSettings());
        QVERIFY(!SaveIniSettings(true));
        QCOMPARE(FileBytes(SettingsFilePath()), original);
        QCOMPARE(FileBytes(OptionsFilePath()), options);
    }

    void saveFailsInAFolderItCanNotWrite()
    {
        TestFolder folder(false);
        // A folder that was not created, so the save has nowhere to put its file and must say so.
        SetAppFolder(folder.path() + QStringLiteral("missing/"));
        QVERIFY(!SaveSettings());
    }

    // With no file at all the settings are reset: the program's own folder, the standard label for
    // the custom language, empty texts and zeros. A file with a foreign header leaves them alone
    // instead, as foreignOrEmptyFileLeavesSettingsAlone shows.
    void missingFileGivesFailureValues()
    {
        TestFolder folder(false);
        SetSomeSettings();
        QVERIFY(!ReadSettings());
        QCOMPARE(settings().DBFolder, AppFolder());
        QCOMPARE(settings().CustomLanguage, QStringLiteral("Επιλογή Χρήστη"));
        QCOMPARE(settings().StationCode, QString());
        QCOMPARE(settings().WebPort, 0);
        QCOMPARE(settings().LanSync, quint8(0));
    }

    void runEndsWithoutAUsableSettingsFile()
    {
        TestFolder folder(false);
        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        // Lets the program's exit arrive as an exception, so the test goes on after RunOrvalis and
        // can look at what was shown.
        ScopedAppExit exits;
        QVERIFY_THROWS_EXCEPTION(AppExitCalled, RunOrvalis(*qApp));
        QCOMPARE(msgs.count(), 1);
        QCOMPARE(msgs.lastText(), QStringLiteral("Ένα από τα αρχεία του προγράμματος δεν βρέθηκε, ή η μορφή του αρχείου\n"
                                                 "δεν είναι έγκυρη.\nΗ εκκίνηση του προγράμματος είναι αδύνατη."));
        QCOMPARE(msgs.shown().first().icon, MsgIcon::Critical);
        QCOMPARE(AppTitle(), QStringLiteral("Orvalis"));
        // The start has to stop before a database is opened.
        QVERIFY(!dbMain);
    }

    // A command at a station with no settings file runs only on a server's office named for the run
    // (the server's own user for its scheduler), with the settings of a first start: a folder's
    // office, none named, or a settings file there but not valid, stops it.
    void aCommandWithoutASettingsFile_data()
    {
        QTest::addColumn<QString>("office");
        QTest::addColumn<QByteArray>("file");   // null: none
        QTest::addColumn<bool>("runs");
        const QString server = QStringLiteral("postgresql://orvalis@server.office.lan/orvalis");
        QTest::newRow("a server's office") << server << QByteArray() << true;
        QTest::newRow("a folder's office") << QStringLiteral("/srv/office") << QByteArray() << false;
        QTest::newRow("none named") << QString() << QByteArray() << false;
        // The server alone would be enough, as in the first row, but a file that is there and
        // cannot be read still stops the command.
        QTest::newRow("a settings file not valid") << server << QByteArray("garbage") << false;
    }
    void aCommandWithoutASettingsFile()
    {
        QFETCH(QString, office);
        QFETCH(QByteArray, file);
        QFETCH(bool, runs);
        TestFolder folder(false);
        // Null and empty differ: null writes no file at all.
        if (!file.isNull())
            WriteFileBytes(SettingsFilePath(), file);
        SetOfficeForRun(office);
        // Both values are shared with later tests, and a failing comparison returns at once, so a
        // guard puts them back.
        const auto restore = qScopeGuard([] {
            SetOfficeForRun(QString());
            settings().noSettingsFile = false;
        });
        QCOMPARE(ReadSettingsForCommand(), runs);
        // Set only when the command goes ahead without a file; a refused run must not leave it on.
        QCOMPARE(settings().noSettingsFile, runs);
        if (runs) {
            QCOMPARE(settings().DBFolder, office);
            QCOMPARE(settings().StationCode, QString());
            QCOMPARE(settings().PhotosFolder, PhotosFolderOf(office));
        }
    }

    // What a station read of each place's office: the newest first, each once, per place however it
    // is written; a file there that is cut, foreign, of another shape or beyond its bound is read as
    // nothing and written anew, whole, by the next.
    void aStationRemembersItsOffices_data()
    {
        QTest::addColumn<QByteArray>("found");   // null: none
        QTest::newRow("none") << QByteArray();
        // Empty but not null, so a file of no bytes is written.
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("cut") << QByteArray("{\"/srv/office\": [\"A1\", \"B");
        // The length is given because the content begins with a zero byte, where a plain C string
        // would end.
        QTest::newRow("foreign") << QByteArray("\x00\x01\xff binary", 10);
        QTest::newRow("another shape") << QByteArray("[[\"/srv/office\", \"X\"]]");
        QTest::newRow("values not texts") << QByteArray("{\"/srv/office\": [1, null, {}]}");
        // Well-formed JSON that names the place, but with 2 << 20, or 2097152, bytes of padding,
        // so only its size can be the reason its X is not returned.
        QTest::newRow("huge") << QByteArray("{\"/srv/office\": [\"X\"], \"pad\": \"") + QByteArray(2 << 20, 'x') + QByteArray("\"}");
    }
    void aStationRemembersItsOffices()
    {
        QFETCH(QByteArray, found);
        TestFolder folder(false);
        const QString file = DataFolder() + OwnFileName(OwnName::KnownOffices);
        if (!found.isNull())
            WriteFileBytes(file, found);
        const QString place = QStringLiteral("/srv/office");
        const QString server = QStringLiteral("postgresql://orvalis@server.office.lan/orvalis");
        // Whatever was found there counts as nothing, even in the rows that name this very place.
        QCOMPARE(RememberedIdentities(place), QStringList());
        // The empty identity at the end must not be remembered, so the list below holds two names
        // and not three.
        for (const QString& identity : {QStringLiteral("A"), QStringLiteral("B"), QString()})
            RememberIdentity(place, identity);
        RememberIdentity(server, QStringLiteral("S"));
        QCOMPARE(RememberedIdentities(place), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
        // An identity seen again moves to the front and is not listed twice: B, A becomes A, B.
        RememberIdentity(place, QStringLiteral("A"));
        // With or without the slash at its end it is the same place.
        QCOMPARE(RememberedIdentities(place + QStringLiteral("/")), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        QCOMPARE(RememberedIdentities(server), QStringList{QStringLiteral("S")});
        // Shows that the file was written anew: in the huge row the old content would have left it
        // above two million bytes.
        QVERIFY(QFileInfo(file).size() < 1024);
    }

    void foreignOrEmptyFileLeavesSettingsAlone_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Whole and readable in each record; only the version in the header differs.
        QTest::newRow("other header") << Record(QStringLiteral("Orvalis Version 1.0")) + File(FullRecords().mid(1));
        QTest::newRow("empty file") << QByteArray();
        // The first length, 16, fits within the file, so here it is the header's text that fails
        // and not the length.
        QTest::newRow("random bytes") << QByteArray("\x10\x00\x00\x00;;;;;;;;;;;;;;;;garbage", 28);
        // A length of 2147483647 with only four bytes behind it: the reader must compare it with
        // the file's size before it uses it.
        QTest::newRow("huge length") << QByteArray("\xFF\xFF\xFF\x7F;;;;", 8);
        // The four bytes read as -2147483648, the smallest 32-bit integer.
        QTest::newRow("negative length") << QByteArray("\x00\x00\x00\x80", 4);
    }
    void foreignOrEmptyFileLeavesSettingsAlone()
    {
        QFETCH(QByteArray, content);
        TestFolder folder(false);
        WriteFileBytes(SettingsFilePath(), content);
        SetSomeSettings();
        QVERIFY(!ReadSettings());
        // The header is judged before anything is stored, so the marks are still there.
        QCOMPARE(settings().StationCode, QStringLiteral("before"));
        QCOMPARE(settings().DBFolder, QStringLiteral("/before"));
        QCOMPARE(settings().CustomLanguage, QStringLiteral("before"));
    }

    void randomFilesNeverCrash()
    {
        TestFolder folder(false);
        // A fixed seed gives the same 300 files on each run, so a file that breaks the reader can
        // be made again.
        QRandomGenerator random(1253);
        for (int i = 0; i < 300; ++i) {
            QByteArray noise(random.bounded(200), '\0');
            // Odd rounds draw from all 256 byte values, even rounds only from 0 to 3.
            for (char& c : noise)
                c = char(random.bounded(i % 2 ? 256 : 4));   // small values make plausible lengths
            // Two files in three begin with the right header, so the noise behind it is read as
            // records; without it the reader could stop at the first one. The result does not
            // matter here, only that the call returns.
            WriteFileBytes(SettingsFilePath(), (i % 3 ? Record(QStringLiteral("Orvalis Version 2.0")) : QByteArray()) + noise);
            ReadSettings();
        }
    }

    void damagedRecordGivesFailureValues_data()
    {
        QTest::addColumn<int>("record");   // 1-based
        QTest::addColumn<QString>("value");
        QTest::newRow("WebPort not a number") << 12 << QStringLiteral("abc");
        QTest::newRow("ProxyPort empty") << 21 << QString();
        QTest::newRow("reserved number") << 5 << QStringLiteral("x");
        // One more than a byte can hold.
        QTest::newRow("byte over 255") << 22 << QStringLiteral("256");
        QTest::newRow("font class negative") << 24 << QStringLiteral("-1");
    }
    void damagedRecordGivesFailureValues()
    {
        QFETCH(int, record);
        QFETCH(QString, value);
        TestFolder folder(false);
        QStringList records = FullRecords();
        // The rows count records from 1, the list from 0: record 12, the web port, is records[11].
        records[record - 1] = value;
        WriteFileBytes(SettingsFilePath(), File(records));
        SetSomeSettings();
        // One bad record spoils the whole file, even record 24, which comes after most of the
        // settings. What was already read has to give way to the failure values, so no half-read
        // settings remain.
        QVERIFY(!ReadSettings());
        QCOMPARE(settings().DBFolder, AppFolder());
        QCOMPARE(settings().CustomLanguage, QStringLiteral("Επιλογή Χρήστη"));
        QCOMPARE(settings().StationCode, QString());
        QCOMPARE(settings().WebPort, 0);
    }

    void cutShortFile_data()
    {
        QTest::addColumn<int>("cut");   // bytes taken off the end of the complete file
        QTest::addColumn<bool>("result");
        // Measured on a newly scrambled copy, which works because the length depends on the text
        // and not on the random bytes.
        const int last = Record(FullRecords().at(25)).size();
        const int lastTwo = last + Record(FullRecords().at(24)).size();
        // Records 25 and 26 are optional, so a file that ends before them is complete.
        QTest::newRow("ends after record 24") << lastTwo << true;
        // One byte less breaks only the last record. The file is still accepted, but the two LAN
        // records count as a pair, so LanSync falls back to 0 although record 25 is whole.
        QTest::newRow("inside record 26") << 1 << true;
        // One byte more than the last two records reaches into record 24, which is required, so
        // the read fails.
        QTest::newRow("inside record 24") << lastTwo + 1 << false;
    }
    void cutShortFile()
    {
        QFETCH(int, cut);
        QFETCH(bool, result);
        TestFolder folder(false);
        WriteFileBytes(SettingsFilePath(), File(FullRecords()).chopped(cut));
        SetSomeSettings();
        QCOMPARE(ReadSettings(), result);
        QCOMPARE(settings().LanSync, quint8(0));
        QCOMPARE(settings().LanDBFolder, QString());
        if (result) {
            QCOMPARE(settings().CustomLanguageFont, quint8(2));
            QCOMPARE(settings().StationCode, QStringLiteral("8F1C0A2E-4D6B-4B7A-9E21-0C5D3F7A9B11"));
        }
    }

    void bytesAfterTheLastRecordAreIgnored()
    {
        TestFolder folder(false);
        // Three bytes are too few even for a length.
        WriteFileBytes(SettingsFilePath(), File(FullRecords()) + QByteArray("\x01\x02\x03", 3));
        QVERIFY(ReadSettings());
        QCOMPARE(settings().LanDBFolder, QStringLiteral("/mnt/office"));
    }

    void photosFolder_data()
    {
        QTest::addColumn<QString>("dbFolder");
        QTest::addColumn<QString>("photos");
        QTest::newRow("plain") << "/srv/data" << "/srv/data/PHOTOS/";
        QTest::newRow("trailing separator") << "/srv/data/" << "/srv/data/PHOTOS/";
        // The root folder is expected to give itself, with no PHOTOS part.
        QTest::newRow("root") << "/" << "/";
        // The photos column is not used for this row; the test compares with AppFolder(), which is
        // known only when it runs.
        QTest::newRow("empty is the program folder") << "" << "";
    }
    void photosFolder()
    {
        QFETCH(QString, dbFolder);
        QFETCH(QString, photos);
        TestFolder folder(false);
        QStringList records = FullRecords();
        records[9] = dbFolder;
        WriteFileBytes(SettingsFilePath(), File(records));
        QVERIFY(ReadSettings());
        if (dbFolder.isEmpty()) {
            QCOMPARE(settings().DBFolder, AppFolder());
            QCOMPARE(settings().PhotosFolder, AppFolder() + QStringLiteral("PHOTOS/"));
        } else {
            QCOMPARE(settings().DBFolder, dbFolder);
            QCOMPARE(settings().PhotosFolder, photos);
        }
    }

    // An office on a server keeps its photos in a shared folder each station names in its options
    // (blanks and Greek kept whole); without one, the station's own data folder holds them.
    void photosFolderOfAnOfficeOnAServer()
    {
        TestFolder folder(false);
        QStringList records = FullRecords();
        records[9] = QStringLiteral("postgresql://server/office");
        WriteFileBytes(SettingsFilePath(), File(records));
        QVERIFY(ReadSettings());
        // No options file has been read yet, so the station's own folder has to serve.
        QCOMPARE(settings().PhotosFolder, DataFolder() + QStringLiteral("PHOTOS/"));

        const QString shared = QStringLiteral("/mnt/κοινός φάκελος/PHOTOS");
        // Options are stored in code page 1253, so the Greek path is converted before it is
        // written.
        WriteFileBytes(OptionsFilePath(), "Gridlines = 1\r\nPhotos Folder = " + *ToCodePage1253(shared) + "\r\n");
        ReadIniSettings();
        QCOMPARE(settings().PhotosFolder, shared + u'/');
        QVERIFY(SaveIniSettings(false));
        // Cleared in memory, so that the path below can only come from the file just saved.
        settings().ServerPhotosFolder.clear();
        ReadIniSettings();
        QCOMPARE(settings().PhotosFolder, shared + u'/');
        // A folder office's photos stay beside its databases whatever the options say.
        records[9] = QStringLiteral("/srv/data");
        WriteFileBytes(SettingsFilePath(), File(records));
        QVERIFY(ReadSettings());
        ReadIniSettings();
        QCOMPARE(settings().PhotosFolder, QStringLiteral("/srv/data/PHOTOS/"));
    }

    void optionsFileIsWrittenExactly()
    {
        TestFolder folder(false);
        // Uneven on purpose. Requests=R 1 must come out as Requests = R1: the blank in the value
        // goes and the ones around the sign are added. Estates, Requests and RExecute are not set
        // below, so their lines show that what was read is written again.
        WriteFileBytes(OptionsFilePath(), "Estates = E1,E2\r\nRequests=R 1\r\nRExecute = x\r\n");
        ReadIniSettings();
        settings().Gridlines = 1;
        settings().AutorunReminder = 0;
        settings().HideCountries = 1;
        settings().HideRegions = 0;
        settings().ViewCelebrations = 1;
        settings().CreateLog = 0;
        settings().ClientListLayout = QStringLiteral("name:120,phone:80");
        QVERIFY(SaveIniSettings(true));
        // The Greek lines are given as bytes of code page 1253, so the comparison does not depend
        // on how this source is encoded. State is 2 because the save is told the window is
        // maximized.
        const QByteArray expected =
            "# \xC1\xF1\xF7\xE5\xDF\xEF \xF1\xF5\xE8\xEC\xDF\xF3\xE5\xF9\xED \xF4\xEF\xF5 \xF0\xF1\xEF\xE3\xF1\xDC\xEC\xEC\xE1\xF4\xEF\xF2 Orvalis\r\n"
            "# -------------------------------------------------------\r\n"
            "# \xCF\xF0\xEF\xE9\xE1\xE4\xDE\xF0\xEF\xF4\xE5 \xF4\xF1\xEF\xF0\xEF\xF0\xEF\xDF\xE7\xF3\xE7 \xE1\xF5\xF4\xEF\xFD \xF4\xEF\xF5 \xE1\xF1\xF7\xE5\xDF\xEF\xF5 \xEC\xF0\xEF\xF1\xE5\xDF \xED\xE1\r\n"
            "# \xF0\xF1\xEF\xEA\xE1\xEB\xDD\xF3\xE5\xE9 \xE1\xED\xE5\xF0\xE9\xE8\xFD\xEC\xE7\xF4\xE1 \xE1\xF0\xEF\xF4\xE5\xEB\xDD\xF3\xEC\xE1\xF4\xE1 \xF3\xF4\xE7\xED \xEB\xE5\xE9\xF4\xEF\xF5\xF1\xE3\xDF\xE1\r\n"
            "# \xF4\xEF\xF5 \xF0\xF1\xEF\xE3\xF1\xDC\xEC\xEC\xE1\xF4\xEF\xF2.\r\n"
            "\r\n"
            "State = 2\r\n"
            "Gridlines = 1\r\n"
            "Autorun Reminder = 0\r\n"
            "Estates = E1,E2\r\n"
            "Requests = R1\r\n"
            "Clients = name:120,phone:80\r\n"
            "RExecute = x\r\n"
            "Hide Countries = 1\r\n"
            "Hide Regions = 0\r\n"
            "View Celebrations = 1\r\n"
            "Create Log = 0\r\n";
        QCOMPARE(FileBytes(OptionsFilePath()), expected);

        // What it wrote reads back to the same options and is written again byte for byte.
        settings().Gridlines = settings().HideCountries = settings().ViewCelebrations = 0;
        settings().ClientListLayout.clear();
        QCOMPARE(ReadIniSettings(), std::optional<int>(2));
        QCOMPARE(settings().Gridlines, quint8(1));
        QCOMPARE(settings().HideCountries, quint8(1));
        QCOMPARE(settings().ClientListLayout, QStringLiteral("name:120,phone:80"));
        QVERIFY(SaveIniSettings(true));
        QCOMPARE(FileBytes(OptionsFilePath()), expected);
        QVERIFY(SaveIniSettings(false));
        QVERIFY(FileBytes(OptionsFilePath()).contains("\r\nState = 0\r\n"));
    }

    void optionsReaderRules_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("state");   // -1: the file leaves the state alone
        QTest::addColumn<int>("gridlines");
        QTest::addColumn<int>("hideRegions");
        QTest::addColumn<QString>("clients");
        // Keys match without regard to case or blanks: "  grid lines" is Gridlines. This line also
        // ends without a carriage return.
        QTest::newRow("lower case key with blanks") << QByteArray("  grid lines = 1\n") << -1 << 1 << 0 << "";
        QTest::newRow("blanks inside a value go") << QByteArray("Clients = a b , c 1\r\n") << -1 << 0 << 0 << "ab,c1";
        QTest::newRow("later line wins") << QByteArray("Gridlines = 1\r\nGridlines = 0\r\nHide Regions=1\r\n") << -1 << 0 << 1 << "";
        // Only the first sign divides key and value, so the value keeps its own.
        QTest::newRow("first equals sign splits") << QByteArray("Clients = a=b\r\n") << -1 << 0 << 0 << "a=b";
        QTest::newRow("odd lines and unknown keys") << QByteArray("# comment\r\n\r\nnonsense\r\nColour = 7\r\n=1\r\nState = 1\r\n") << 1 << 0 << 0 << "";
        // A file without the line gives 0, while no file at all gives 1, as noOptionsFile shows.
        QTest::newRow("no gridlines line") << QByteArray("State = 2\r\n") << 2 << 0 << 0 << "";
        // A flag that is no number fails the whole read: state 0, grid lines on and the other
        // flags off, even Hide Regions, which was read correctly before it. The client list layout
        // read earlier is kept.
        QTest::newRow("flag not a byte") << QByteArray("Clients = x\r\nHide Regions = 1\r\nGridlines = yes\r\nState = 2\r\n") << 0 << 1 << 0 << "x";
        QTest::newRow("flag over 255") << QByteArray("Gridlines = 256\r\n") << 0 << 1 << 0 << "";
        // The state goes from 0 to 2; a 3 is treated like a bad flag and takes Hide Regions back
        // to 0 with it.
        QTest::newRow("state out of range") << QByteArray("Hide Regions = 1\r\nState = 3\r\n") << 0 << 1 << 0 << "";
        QTest::newRow("greek text in cp1253") << QByteArray("Clients = \xE1\xE2\r\n") << -1 << 0 << 0 << "αβ";
    }
    void optionsReaderRules()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, state);
        QFETCH(int, gridlines);
        QFETCH(int, hideRegions);
        QFETCH(QString, clients);
        TestFolder folder(false);
        WriteFileBytes(OptionsFilePath(), content);
        // 7 is neither 0 nor 1, so a flag the file does not mention is seen to be set and not
        // merely left over. The old layout likewise must go even where the file has no Clients
        // line.
        settings().Gridlines = settings().HideRegions = 7;
        settings().ClientListLayout = QStringLiteral("old");
        // Without a valid State line the reader returns nullopt, which the rows write as -1.
        QCOMPARE(ReadIniSettings(), state < 0 ? std::nullopt : std::optional<int>(state));
        QCOMPARE(int(settings().Gridlines), gridlines);
        QCOMPARE(int(settings().HideRegions), hideRegions);
        QCOMPARE(settings().ClientListLayout, clients);
    }

    void noOptionsFile()
    {
        TestFolder folder(false);
        settings().Gridlines = 0;
        // Each flag starts at the opposite of what is expected, so the defaults have to be set and
        // cannot simply be there already.
        settings().AutorunReminder = settings().HideCountries = settings().HideRegions = settings().ViewCelebrations = settings().CreateLog = 1;
        settings().ClientListLayout = QStringLiteral("kept");
        QCOMPARE(ReadIniSettings(), std::optional<int>(0));
        QCOMPARE(settings().Gridlines, quint8(1));
        for (quint8 flag : {settings().AutorunReminder, settings().HideCountries, settings().HideRegions, settings().ViewCelebrations, settings().CreateLog})
            QCOMPARE(flag, quint8(0));
        // With no file there is no layout to replace it with, so the one in memory stays, unlike
        // after a file that lacks the line.
        QCOMPARE(settings().ClientListLayout, QStringLiteral("kept"));
    }

    void checkWorkgroups()
    {
        TestFolder folder(true);
        if (!dbUser->TableExists(QStringLiteral("sync_workgroups")))
            dbUser->Execute(QStringLiteral("CREATE TABLE sync_workgroups (entry_id INTEGER PRIMARY KEY AUTOINCREMENT, wg_name TEXT)"));
        // Collects each call to the menu handler, so both the values and their order can be
        // compared.
        QList<bool> told;
        const WorkgroupMenuHandler previous = SetWorkgroupMenuHandler([&](bool has) { told << has; });
        // Starts as true, so that the empty table is seen to turn it off.
        settings().HasWorkgroup = true;
        CheckWorkgroups();
        QVERIFY(!settings().HasWorkgroup);
        // A row with no name is enough: it is the presence of a row that counts.
        dbUser->Execute(QStringLiteral("INSERT INTO sync_workgroups DEFAULT VALUES"));
        CheckWorkgroups();
        QVERIFY(settings().HasWorkgroup);
        QCOMPARE(told, (QList<bool>{false, true}));
        // The handler refers to a local list, so the previous one is put back before the last
        // call.
        SetWorkgroupMenuHandler(previous);

        folder.closeDatabases();
        // A closed database must raise an error and not pass for an office without workgroups.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, CheckWorkgroups());
    }
};

// Makes a QApplication, which RunOrvalis is given above.
QTEST_MAIN(tst_Settings)
#include "tst_settings.moc"
