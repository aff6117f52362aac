#include "core/Settings.h"
#include "core/AppState.h"
#include "core/Cipher.h"
#include "core/Databases.h"
#include "platform/files/CodePage.h"
#include "platform/engines/OfficePlace.h"

#include <QFile>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <utility>

QString StationCode;
QString DBFolder;
QString WebServer;
qint32 WebPort = 0;
QString WebUserName;
QString WebPassword;
QString Proxy;
qint32 ProxyPort = 0;
quint8 UseProxy = 0;
QString CustomLanguage;
quint8 CustomLanguageFont = 0;
quint8 LanSync = 0;
QString LanDBFolder;
QString PhotosFolder;
QString ServerPhotosFolder;

quint8 Gridlines = 0;
quint8 AutorunReminder = 0;
quint8 HideCountries = 0;
quint8 HideRegions = 0;
quint8 ViewCelebrations = 0;
quint8 CreateLog = 0;
QString ClientListLayout;
QString BackupFolder;
qint32 BackupPeriod = 60;
qint32 BackupKeepDays = 14;
qint32 BackupKeepWeeks = 8;
qint32 BackupKeepMonths = 12;

namespace {

// Built in for installations that set no key of their own.
constexpr char kBuiltInKey[] = "q7#Lm2@Vx9!Rt4$K";
constexpr char kHeader[] = "Orvalis Version 2.0";
constexpr int kRecordCount = 26;

// Options nothing else reads, written back as they were read.
QString g_estatesText;
QString g_requestsText;
QString g_rexecuteText;

WorkgroupMenuHandler g_workgroupMenuHandler;

// ---- scrambling

// The key alone would give every record the same key stream: whoever knows one record (the header
// is known to all) could read the others. Each text therefore gets fresh random bytes that seed the
// generator after the key, written stretched in front of it behind a mark outside the alphabet.
// Texts without the mark were written by the key alone and are read that way.
constexpr char kSaltMark = '!';
constexpr int kSaltBytes = 12;
constexpr int kSaltChars = kSaltBytes / 3 * 4;

QByteArray Stretched(const QByteArray& bytes)
{
    Cipher c;
    c.setText(bytes);
    c.Stretch();
    return c.Text();
}

QByteArray XorWithKey(const QByteArray& text, const QByteArray& salt)
{
    Cipher c;
    c.setKeyString(ScrambleKey().toLatin1() + salt);
    c.setText(text);
    c.DoXor();
    return c.Text();
}

QByteArray ScrambleBytes(const QByteArray& plain)
{
    if (plain.isEmpty())
        return {};
    // A zero byte would restart the generator and so drop the key and every byte before it: the
    // text would then open without the key.
    QByteArray salt(kSaltBytes, '\0');
    for (char& byte : salt)
        byte = char(QRandomGenerator::system()->bounded(1, 256));
    return kSaltMark + Stretched(salt) + Stretched(XorWithKey(plain, salt));
}

QByteArray UnscrambleBytes(const QByteArray& scrambled)
{
    QByteArray salt;
    QByteArray body = scrambled;
    if (scrambled.startsWith(kSaltMark) && scrambled.size() > kSaltChars) {
        Cipher c;
        c.setText(scrambled.mid(1, kSaltChars));
        c.Shrink();
        salt = c.Text();
        body = scrambled.mid(1 + kSaltChars);
    }
    Cipher c;
    c.setText(body);
    c.Shrink();
    return XorWithKey(c.Text(), salt);
}

// ---- the settings file

enum class Kind { Text, Int32, Byte };

// Records that carry no setting of ours are kept as read, by record number (1-based).
// Orvalis --office: the office of this run, and the office the settings file names.
QString g_officeForRun;
QString g_fileOffice;

std::array<QString, kRecordCount + 1> g_reserved = [] {
    std::array<QString, kRecordCount + 1> r;
    for (int n : {5, 6, 7, 9, 16})
        r[n] = QStringLiteral("0");
    return r;
}();

struct Record
{
    Kind kind;
    QString* text = nullptr;   // a text setting, or a reserved record kept as its text
    qint32* number = nullptr;
    quint8* byte = nullptr;
};

const std::array<Record, kRecordCount + 1>& Records()
{
    static const std::array<Record, kRecordCount + 1> records = {{
        {Kind::Text},   // unused: records are numbered from 1
        {Kind::Text},   // the header
        {Kind::Text, &g_reserved[2]},
        {Kind::Text, &g_reserved[3]},
        {Kind::Text, &StationCode},
        {Kind::Int32, &g_reserved[5]},
        {Kind::Int32, &g_reserved[6]},
        {Kind::Byte, &g_reserved[7]},
        {Kind::Text, &g_reserved[8]},
        {Kind::Byte, &g_reserved[9]},
        {Kind::Text, &DBFolder},
        {Kind::Text, &WebServer},
        {Kind::Int32, nullptr, &WebPort},
        {Kind::Text, &WebUserName},
        {Kind::Text, &WebPassword},
        {Kind::Text, &g_reserved[15]},
        {Kind::Int32, &g_reserved[16]},
        {Kind::Text, &g_reserved[17]},
        {Kind::Text, &g_reserved[18]},
        {Kind::Text, &g_reserved[19]},
        {Kind::Text, &Proxy},
        {Kind::Int32, nullptr, &ProxyPort},
        {Kind::Byte, nullptr, nullptr, &UseProxy},
        {Kind::Text, &CustomLanguage},
        {Kind::Byte, nullptr, nullptr, &CustomLanguageFont},
        {Kind::Byte, nullptr, nullptr, &LanSync},
        {Kind::Text, &LanDBFolder},
    }};
    return records;
}

std::optional<qint32> ToInt32(const QString& text)
{
    bool ok = false;
    const qint32 n = text.trimmed().toInt(&ok, 10);
    return ok ? std::optional<qint32>(n) : std::nullopt;
}

std::optional<quint8> ToByte(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok, 10);
    return ok && n >= 0 && n <= 255 ? std::optional<quint8>(quint8(n)) : std::nullopt;
}

bool Converts(Kind kind, const QString& text)
{
    switch (kind) {
    case Kind::Text:
        return true;
    case Kind::Int32:
        return ToInt32(text).has_value();
    case Kind::Byte:
        return ToByte(text).has_value();
    }
    return false;
}

void Store(const Record& record, const QString& text)
{
    if (record.text)
        *record.text = text;
    else if (record.number)
        *record.number = *ToInt32(text);
    else if (record.byte)
        *record.byte = *ToByte(text);
}

QString Value(const Record& record)
{
    if (record.text)
        return *record.text;
    if (record.number)
        return QString::number(*record.number);
    return QString::number(*record.byte);
}

void SetFailureValues()
{
    const auto& records = Records();
    for (int n = 2; n <= kRecordCount; ++n) {
        if (n == 7)
            continue;   // keeps what it held
        Store(records[n], records[n].kind == Kind::Text ? QString() : QStringLiteral("0"));
    }
    DBFolder = DataFolder();
    CustomLanguage = QStringLiteral("Επιλογή Χρήστη");
}

// A record that starts at the end of the file reads as an empty text; std::nullopt for a record
// that is cut short or holds bytes no scramble produces.
std::optional<QString> ReadSettingsRecord(QFile& file)
{
    if (file.atEnd())
        return QString();
    const QByteArray prefix = file.read(4);
    if (prefix.size() != 4)
        return std::nullopt;
    const qint32 length = qFromLittleEndian<qint32>(prefix.constData());
    if (length < 0 || length > file.size() - file.pos())
        return std::nullopt;
    const QByteArray scrambled = file.read(length);
    if (scrambled.size() != length)
        return std::nullopt;
    for (qsizetype i = scrambled.startsWith(kSaltMark) ? 1 : 0; i < scrambled.size(); ++i)
        if (scrambled.at(i) < ';' || scrambled.at(i) > 'z')
            return std::nullopt;
    return FromCodePage1253(UnscrambleBytes(scrambled));
}

void WriteSettingsRecord(const QByteArray& plain, QByteArray& out)
{
    const QByteArray scrambled = ScrambleBytes(plain);
    char prefix[4];
    qToLittleEndian<qint32>(qint32(scrambled.size()), prefix);
    out.append(prefix, 4);
    out += scrambled;
}

// ---- the options file

QString RemoveBlanks(QString text)
{
    return text.remove(QLatin1Char(' '));
}

}

QString PhotosFolderOf(const QString& folder)
{
    return OfficePlace::Of(folder)->PhotosFolder(ServerPhotosFolder, DataFolder());
}

void SetOfficeForRun(const QString& office)
{
    g_officeForRun = office;
}

QString OfficeForRun()
{
    return g_officeForRun;
}

QString SettingsFilePath() { return ConfigFolder() + AppExeName() + QStringLiteral(".SET"); }
QString OptionsFilePath() { return ConfigFolder() + AppExeName() + QStringLiteral(".INI"); }

QString ScrambleKey()
{
    const QByteArray key = qgetenv("ORVALIS_SCRAMBLE_KEY");
    const bool printable = std::all_of(key.begin(), key.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
    return key.size() == 16 && printable ? QString::fromLatin1(key) : QString::fromLatin1(kBuiltInKey);
}

QString ScrambleText(const QString& text, bool* ok)
{
    const std::optional<QByteArray> bytes = ToCodePage1253(text);
    if (ok)
        *ok = bytes.has_value();
    return bytes ? QString::fromLatin1(ScrambleBytes(*bytes)) : QString();
}

QString UnscrambleText(const QString& scrambled)
{
    return FromCodePage1253(UnscrambleBytes(scrambled.toLatin1()));
}

bool ReadSettings()
{
    QFile file(SettingsFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        SetFailureValues();
        return false;
    }
    const std::optional<QString> header = ReadSettingsRecord(file);
    if (!header || *header != QLatin1String(kHeader))
        return false;

    const auto& records = Records();
    std::array<QString, kRecordCount + 1> texts;
    for (int n = 2; n <= 24; ++n) {
        const std::optional<QString> text = ReadSettingsRecord(file);
        if (!text || !Converts(records[n].kind, *text)) {
            SetFailureValues();
            return false;
        }
        texts[n] = *text;
    }
    // A file written before the LAN records existed still loads, without LAN synchronisation.
    const std::optional<QString> lanSync = ReadSettingsRecord(file);
    const std::optional<QString> lanFolder = lanSync ? ReadSettingsRecord(file) : std::nullopt;
    if (lanSync && lanFolder && Converts(records[25].kind, *lanSync)) {
        texts[25] = *lanSync;
        texts[26] = *lanFolder;
    } else {
        texts[25] = QStringLiteral("0");
        texts[26].clear();
    }

    for (int n = 2; n <= kRecordCount; ++n)
        Store(records[n], texts[n]);
    if (!g_officeForRun.isEmpty()) {
        g_fileOffice = DBFolder;
        DBFolder = g_officeForRun;
    }
    if (DBFolder.isEmpty())
        DBFolder = DataFolder();
    PhotosFolder = PhotosFolderOf(DBFolder);
    return true;
}

bool SaveSettings()
{
    // Everything is converted before the file is touched, so a refused setting leaves it as it was.
    const auto& records = Records();
    QByteArray content;
    for (int n = 1; n <= kRecordCount; ++n) {
        QString value = n == 1 ? QString::fromLatin1(kHeader) : Value(records[n]);
        if (records[n].text == &DBFolder && !g_officeForRun.isEmpty() && DBFolder == g_officeForRun)
            value = g_fileOffice;
        const std::optional<QByteArray> plain = ToCodePage1253(value);
        if (!plain)
            return false;
        WriteSettingsRecord(*plain, content);
    }
    // A new file renamed over the old one: a failed write never leaves a file the program can not start with.
    QSaveFile file(SettingsFilePath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    if (file.write(content) != content.size())
        return false;
    return file.commit();
}

namespace {
void resetBackupOptions()
{
    BackupFolder.clear();
    ServerPhotosFolder.clear();
    BackupPeriod = 60;
    BackupKeepDays = 14;
    BackupKeepWeeks = 8;
    BackupKeepMonths = 12;
}

// The backup lines; the folder keeps its blanks, which the other options drop. A number out of
// range keeps its default: a wrong line must not stop backups.
void readBackupOption(const QString& key, const QString& line)
{
    const QString value = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
    if (key == QLatin1String("BACKUPFOLDER")) {
        BackupFolder = value;
        return;
    }
    if (key == QLatin1String("PHOTOSFOLDER")) {
        ServerPhotosFolder = value;
        return;
    }
    const std::pair<const char*, qint32*> numbers[] = {{"BACKUPPERIOD", &BackupPeriod},
                                                       {"BACKUPDAYS", &BackupKeepDays},
                                                       {"BACKUPWEEKS", &BackupKeepWeeks},
                                                       {"BACKUPMONTHS", &BackupKeepMonths}};
    for (const auto& [name, number] : numbers)
        if (key == QLatin1String(name))
            if (const std::optional<qint32> n = ToInt32(value); n && *n >= 0 && *n <= 100000)
                *number = *n;
}
// The backup lines follow the file's own lines only where a setting differs from its default, so
// that an office that never changed them keeps the file as it always was.
QString backupOptionLines()
{
    QString text;
    if (!BackupFolder.isEmpty())
        text += QStringLiteral("Backup Folder = ") + BackupFolder + QStringLiteral("\r\n");
    if (!ServerPhotosFolder.isEmpty())
        text += QStringLiteral("Photos Folder = ") + ServerPhotosFolder + QStringLiteral("\r\n");
    const std::tuple<const char*, qint32, qint32> numbers[] = {{"Backup Period = ", BackupPeriod, 60},
                                                               {"Backup Days = ", BackupKeepDays, 14},
                                                               {"Backup Weeks = ", BackupKeepWeeks, 8},
                                                               {"Backup Months = ", BackupKeepMonths, 12}};
    for (const auto& [key, value, standard] : numbers)
        if (value != standard)
            text += QLatin1String(key) + QString::number(value) + QStringLiteral("\r\n");
    return text;
}
} // namespace

std::optional<int> ReadIniSettings()
{
    resetBackupOptions();
    auto failed = [] {
        Gridlines = 1;
        AutorunReminder = HideCountries = HideRegions = ViewCelebrations = CreateLog = 0;
        return std::optional<int>(0);
    };
    QFile file(OptionsFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return failed();
    const QString content = FromCodePage1253(file.readAll());
    if (file.error() != QFileDevice::NoError)
        return failed();

    Gridlines = AutorunReminder = HideCountries = HideRegions = ViewCelebrations = CreateLog = 0;
    ClientListLayout.clear();
    g_estatesText.clear();
    g_requestsText.clear();
    g_rexecuteText.clear();
    const std::pair<const char*, quint8*> flags[] = {
        {"GRIDLINES", &Gridlines}, {"AUTORUNREMINDER", &AutorunReminder}, {"HIDECOUNTRIES", &HideCountries},
        {"HIDEREGIONS", &HideRegions}, {"VIEWCELEBRATIONS", &ViewCelebrations}, {"CREATELOG", &CreateLog}};
    const std::pair<const char*, QString*> texts[] = {
        {"ESTATES", &g_estatesText}, {"REQUESTS", &g_requestsText}, {"CLIENTS", &ClientListLayout},
        {"REXECUTE", &g_rexecuteText}};

    std::optional<int> state;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    for (const QString& line : content.split(lineBreak)) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString key = RemoveBlanks(line.left(equals).trimmed().toUpper());
        const QString value = RemoveBlanks(line.mid(equals + 1));
        readBackupOption(key, line);
        if (key == QLatin1String("STATE")) {
            const std::optional<qint32> n = ToInt32(value);
            if (!n || *n < 0 || *n > 2)
                return failed();
            state = *n;
            continue;
        }
        for (const auto& [name, flag] : flags) {
            if (key == QLatin1String(name)) {
                const std::optional<quint8> b = ToByte(value);
                if (!b)
                    return failed();
                *flag = *b;
            }
        }
        for (const auto& [name, text] : texts)
            if (key == QLatin1String(name))
                *text = value;
    }
    // The options name where a server's office keeps its photos.
    if (OfficePlace::Of(DBFolder)->PhotosNamedByOptions())
        PhotosFolder = PhotosFolderOf(DBFolder);
    return state;
}

bool SaveIniSettings(bool maximized)
{
    const QString lines[] = {
        QStringLiteral("# Αρχείο ρυθμίσεων του προγράμματος ") + AppExeName(),
        QStringLiteral("# -------------------------------------------------------"),
        QStringLiteral("# Οποιαδήποτε τροποποίηση αυτού του αρχείου μπορεί να"),
        QStringLiteral("# προκαλέσει ανεπιθύμητα αποτελέσματα στην λειτουργία"),
        QStringLiteral("# του προγράμματος."),
        QString(),
        QStringLiteral("State = ") + QString::number(maximized ? 2 : 0),
        QStringLiteral("Gridlines = ") + QString::number(Gridlines),
        QStringLiteral("Autorun Reminder = ") + QString::number(AutorunReminder),
        QStringLiteral("Estates = ") + g_estatesText,
        QStringLiteral("Requests = ") + g_requestsText,
        QStringLiteral("Clients = ") + ClientListLayout,
        QStringLiteral("RExecute = ") + g_rexecuteText,
        QStringLiteral("Hide Countries = ") + QString::number(HideCountries),
        QStringLiteral("Hide Regions = ") + QString::number(HideRegions),
        QStringLiteral("View Celebrations = ") + QString::number(ViewCelebrations),
        QStringLiteral("Create Log = ") + QString::number(CreateLog),
    };
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    text += backupOptionLines();
    const std::optional<QByteArray> bytes = ToCodePage1253(text);
    if (!bytes)
        return false;
    QSaveFile file(OptionsFilePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size())
        return false;
    return file.commit();
}

void CheckWorkgroups()
{
    if (!dbUser)
        throw DatabaseError(0, QStringLiteral("User.MDB is not open"));
    HasWorkgroup = !dbUser->OpenRecordset(QStringLiteral("SELECT 1 FROM sync_workgroups LIMIT 1"))->isEOF();
    if (g_workgroupMenuHandler)
        g_workgroupMenuHandler(HasWorkgroup);
}

WorkgroupMenuHandler SetWorkgroupMenuHandler(WorkgroupMenuHandler handler)
{
    return std::exchange(g_workgroupMenuHandler, std::move(handler));
}
