/*
 * Keeps the program's settings in one shared object and moves them to and from two files: a binary
 * one of 26 numbered, scrambled records and a text one of "Name = value" lines. Records() ties
 * each record number to the member it fills, and reading, resetting and saving all go through that
 * table. ReadSettings() checks the records before it stores any, then settles the office folder
 * and the photos folder that follows from it. ReadIniSettings() uses that office folder, so it
 * belongs after ReadSettings(), the order ReadSettingsForCommand() keeps. Both saves build the
 * whole content in memory first and replace the old file only through a QSaveFile.
 */
#include "core/Settings.h"
#include "core/AppState.h"
#include "core/Cipher.h"
#include "core/DatabaseHandles.h"
#include "platform/files/CodePage.h"
#include "platform/engines/OfficePlace.h"
#include "platform/files/WholeSave.h"

#include <QFile>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <utility>

// The object is made at the first call and lives until the program ends, so the pointers Records()
// takes into it stay valid.
Settings& settings()
{
    static Settings s;
    return s;
}

namespace {

// Built in for installations that set no key of their own.
constexpr char kBuiltInKey[] = "q7#Lm2@Vx9!Rt4$K";
// Record 1 must equal this text exactly. With another text here, ReadSettings() would refuse the
// files already written.
constexpr char kHeader[] = "Orvalis Version 2.0";
constexpr int kRecordCount = 26;

// Empty until SetWorkgroupMenuHandler() is called, so CheckWorkgroups() tests it before the call.
WorkgroupMenuHandler g_workgroupMenuHandler;

// ---- scrambling

// The key alone would give every record the same key stream: whoever knows one record (the header
// is known to all) could read the others. Each text therefore gets fresh random bytes that seed the
// generator after the key, written stretched in front of it behind a mark outside the alphabet.
// Texts without the mark were written by the key alone and are read that way.
constexpr char kSaltMark = '!';
// Must be a multiple of three: stretching turns 3 bytes into 4 characters, so 12 bytes make
// exactly 16, the length UnscrambleBytes() cuts off again.
constexpr int kSaltBytes = 12;
constexpr int kSaltChars = kSaltBytes / 3 * 4;

QByteArray Stretched(const QByteArray& bytes)
{
    Cipher c;
    c.setText(bytes);
    c.Stretch();
    return c.Text();
}

// Serves both directions, since the same XOR applied twice gives the text back. An empty salt
// leaves the key alone, which is how texts without the mark are read.
QByteArray XorWithKey(const QByteArray& text, const QByteArray& salt)
{
    Cipher c;
    c.setKeyString(ScrambleKey().toLatin1() + salt);
    c.setText(text);
    c.DoXor();
    return c.Text();
}

// The result is the mark, 16 characters of stretched salt, then the stretched text. An empty text
// stays empty, without mark or salt. The salt is random, so scrambling one text twice gives
// different results: compare texts only after unscrambling.
QByteArray ScrambleBytes(const QByteArray& plain)
{
    if (plain.isEmpty())
        return {};
    // A zero byte would restart the generator and so drop the key and every byte before it: the
    // text would then open without the key.
    QByteArray salt(kSaltBytes, '\0');
    // The upper bound is exclusive, so each byte falls in 1 to 255.
    for (char& byte : salt)
        byte = char(QRandomGenerator::system()->bounded(1, 256));
    return kSaltMark + Stretched(salt) + Stretched(XorWithKey(plain, salt));
}

// Takes the salt only when the mark and all 16 salt characters are there, that is from 17 bytes
// up. Anything else is read whole as a text written by the key alone.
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

// One place per record number, with place 0 unused, so that a record's number is its index both
// here and in Records().
static_assert(std::tuple_size_v<decltype(StoredSettings::keptRecords)> == kRecordCount + 1);

// At most one pointer is set. The unused entry and the header have none: Store() passes over them,
// but Value() must not be called for them.
struct Record
{
    Kind kind;
    QString* text = nullptr;   // a text setting, or a reserved record kept as its text
    qint32* number = nullptr;
    quint8* byte = nullptr;
};

// The position in this list is the record's number in the file, so an entry moved or inserted
// would make existing files load into the wrong members. The kind and the pointer are independent:
// record 5 must hold a number to be accepted, yet it is kept as text.
std::array<Record, kRecordCount + 1> Records()
{
    StoredSettings& s = settings();
    auto& kept = s.keptRecords;
    return {{
        {Kind::Text},   // unused: records are numbered from 1
        {Kind::Text},   // the header
        {Kind::Text, &kept[2]},
        {Kind::Text, &kept[3]},
        {Kind::Text, &s.StationCode},
        {Kind::Int32, &kept[5]},
        {Kind::Int32, &kept[6]},
        {Kind::Byte, &kept[7]},
        {Kind::Text, &kept[8]},
        {Kind::Byte, &kept[9]},
        {Kind::Text, &s.DBFolder},
        {Kind::Text, &s.WebServer},
        {Kind::Int32, nullptr, &s.WebPort},
        {Kind::Text, &s.WebUserName},
        {Kind::Text, &s.WebPassword},
        {Kind::Text, &kept[15]},
        {Kind::Int32, &kept[16]},
        {Kind::Text, &kept[17]},
        {Kind::Text, &kept[18]},
        {Kind::Text, &kept[19]},
        {Kind::Text, &s.Proxy},
        {Kind::Int32, nullptr, &s.ProxyPort},
        {Kind::Byte, nullptr, nullptr, &s.UseProxy},
        {Kind::Text, &s.CustomLanguage},
        {Kind::Byte, nullptr, nullptr, &s.CustomLanguageFont},
        {Kind::Byte, nullptr, nullptr, &s.LanSync},
        {Kind::Text, &s.LanDBFolder},
    }};
}

// Accepts decimal only, with blanks around it allowed. An empty text, "0x10" or a number beyond 32
// bits gives std::nullopt.
std::optional<qint32> ToInt32(const QString& text)
{
    bool ok = false;
    const qint32 n = text.trimmed().toInt(&ok, 10);
    return ok ? std::optional<qint32>(n) : std::nullopt;
}

// Parsed as an int and then checked for range, so 256 or -1 is refused instead of wrapping round
// to 0 or 255.
std::optional<quint8> ToByte(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok, 10);
    return ok && n >= 0 && n <= 255 ? std::optional<quint8>(quint8(n)) : std::nullopt;
}

// Must be asked before Store() for any text that comes from a file, because Store() takes the
// converted number without checking that there is one.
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

// Needs a text that Converts() accepts for the record's kind. The text pointer goes first, so a
// reserved number such as "007" is kept, and later saved, exactly as it was read.
void Store(const Record& record, const QString& text)
{
    if (record.text)
        *record.text = text;
    else if (record.number)
        *record.number = *ToInt32(text);
    else if (record.byte)
        *record.byte = *ToByte(text);
}

// The reverse of Store(), with the same order of pointers. One of them must be set, since the last
// line reads the byte without a test.
QString Value(const Record& record)
{
    if (record.text)
        return *record.text;
    if (record.number)
        return QString::number(*record.number);
    return QString::number(*record.byte);
}

// Gives every record after the header except 7 an empty text or a zero. Numbers need "0" because
// an empty text does not convert.
void SetFailureValues()
{
    Settings& s = settings();
    const auto records = Records();
    for (int n = 2; n <= kRecordCount; ++n) {
        if (n == 7)
            continue;   // keeps what it held
        Store(records[n], records[n].kind == Kind::Text ? QString() : QStringLiteral("0"));
    }
    // These two come after the loop, which has just cleared them.
    s.DBFolder = DataFolder();
    s.CustomLanguage = QStringLiteral("Επιλογή Χρήστη");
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
    // The length is stored as four bytes, lowest first. It is checked against what remains of the
    // file before the read, so a damaged prefix can not ask for more than the file holds.
    const qint32 length = qFromLittleEndian<qint32>(prefix.constData());
    if (length < 0 || length > file.size() - file.pos())
        return std::nullopt;
    const QByteArray scrambled = file.read(length);
    if (scrambled.size() != length)
        return std::nullopt;
    // The alphabet runs from ';' (59) to 'z' (122), 64 characters, one for every six bits. Only
    // the mark in first place may lie outside it.
    for (qsizetype i = scrambled.startsWith(kSaltMark) ? 1 : 0; i < scrambled.size(); ++i)
        if (scrambled.at(i) < ';' || scrambled.at(i) > 'z')
            return std::nullopt;
    return FromCodePage1253(UnscrambleBytes(scrambled));
}

// The prefix counts the scrambled bytes, not the plain ones. An empty text is written as four zero
// bytes and nothing more, and reads back as empty.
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
    return OfficePlace::Of(folder)->PhotosFolder(settings().ServerPhotosFolder, DataFolder());
}

// Takes effect at the next ReadSettings(), which puts this office in place of the file's own, so
// it has to be called before that.
void SetOfficeForRun(const QString& office)
{
    settings().officeForRun = office;
}

QString OfficeForRun()
{
    return settings().officeForRun;
}

// Drops one trailing slash, so "/srv/office/" becomes "/srv/office", while "/" alone stays as it
// is.
QString DatabaseFolder()
{
    QString folder = settings().DBFolder.isEmpty() ? DataFolder() : settings().DBFolder;
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

QString SettingsFilePath() { return ConfigFolder() + AppExeName() + QStringLiteral(".SET"); }
QString OptionsFilePath() { return ConfigFolder() + AppExeName() + QStringLiteral(".INI"); }

// The environment's key counts only when it is exactly 16 printable ASCII characters; otherwise
// the built-in one is used. Reading needs the key the file was written with: under another the
// header does not match and ReadSettings() returns false.
QString ScrambleKey()
{
    const QByteArray key = qgetenv("ORVALIS_SCRAMBLE_KEY");
    const bool printable = std::all_of(key.begin(), key.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
    return key.size() == 16 && printable ? QString::fromLatin1(key) : QString::fromLatin1(kBuiltInKey);
}

// An empty result means either an empty text or one that code page 1253 can not hold; only ok
// tells them apart.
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

// A file that can not be opened, or a bad record after the header, resets the settings to the
// failure values. A header that does not match returns false and leaves them as they were.
bool ReadSettings()
{
    Settings& s = settings();
    QFile file(SettingsFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        SetFailureValues();
        return false;
    }
    const std::optional<QString> header = ReadSettingsRecord(file);
    if (!header || *header != QLatin1String(kHeader))
        return false;

    const auto records = Records();
    // The texts are collected here and stored only once all have passed, so a bad record 20 never
    // leaves the first 19 mixed with older values.
    std::array<QString, kRecordCount + 1> texts;
    // These records are required. Past the end of the file each reads as an empty text, which a
    // number refuses; record 24 is a byte, so a file that ends before it fails.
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
    // The two LAN records count only together. At the end of the file lanSync is an empty text,
    // which does not convert to a byte, and so leads to the defaults below.
    if (lanSync && lanFolder && Converts(records[25].kind, *lanSync)) {
        texts[25] = *lanSync;
        texts[26] = *lanFolder;
    } else {
        texts[25] = QStringLiteral("0");
        texts[26].clear();
    }

    for (int n = 2; n <= kRecordCount; ++n)
        Store(records[n], texts[n]);
    // The file's own office is put aside before the folder is replaced, so that SaveSettings() can
    // write it back. This precedes the test for an empty folder, so fileOffice stays empty when
    // the file named none.
    if (!s.officeForRun.isEmpty()) {
        s.fileOffice = s.DBFolder;
        s.DBFolder = s.officeForRun;
    }
    if (s.DBFolder.isEmpty())
        s.DBFolder = DataFolder();
    s.PhotosFolder = PhotosFolderOf(s.DBFolder);
    return true;
}

// With an office given for this run, answers what the file names, or the data folder when it names
// none. Without one, fileOffice is not filled by ReadSettings() and the answer is empty.
QString SettingsOffice()
{
    const Settings& s = settings();
    if (!s.fileOffice.isEmpty())
        return s.fileOffice;
    return s.officeForRun.isEmpty() ? QString() : DataFolder();
}

// A missing settings file is accepted only when the run names an office that is reached by
// connecting. ReadSettings() is called even then, since its failure values give the other settings
// a defined state.
bool ReadSettingsForCommand()
{
    Settings& s = settings();
    s.noSettingsFile = !QFile::exists(SettingsFilePath()) && !s.officeForRun.isEmpty()
                       && OfficePlace::Of(s.officeForRun)->ReachedByConnecting();
    if (!ReadSettings() && !s.noSettingsFile)
        return false;
    // The failed read has set the folder to the data folder, so the run's office is put back
    // before the options and the photos folder are worked out from it.
    if (s.noSettingsFile)
        s.DBFolder = s.officeForRun;
    ReadIniSettings();
    // Worked out again after the options, which may have named another photos folder.
    s.PhotosFolder = PhotosFolderOf(s.DBFolder);
    return true;
}

bool SaveSettings()
{
    const Settings& s = settings();
    // Everything is converted before the file is touched, so a refused setting leaves it as it was.
    const auto records = Records();
    QByteArray content;
    for (int n = 1; n <= kRecordCount; ++n) {
        QString value = n == 1 ? QString::fromLatin1(kHeader) : Value(records[n]);
        // The office given for one run must not become the permanent one, so the file's own is
        // written in its place. If the folder was changed during the run, the two differ and the
        // new value is saved.
        if (records[n].text == &s.DBFolder && !s.officeForRun.isEmpty() && s.DBFolder == s.officeForRun)
            value = s.fileOffice;
        const std::optional<QByteArray> plain = ToCodePage1253(value);
        if (!plain)
            return false;
        WriteSettingsRecord(*plain, content);
    }
    // A new file renamed over the old one: a failed write never leaves a file the program can not start with.
    QSaveFile file(SettingsFilePath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set before the first byte is written, so the content is never on disk with wider
    // permissions.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    // Returning without a commit discards the temporary file and leaves the old settings in place.
    if (file.write(content) != content.size())
        return false;
    return CommitWhole(file);
}

namespace {
// These defaults must match those in backupOptionLines(). If the period were 30 here and still 60
// there, a chosen 60 would not be written and would come back as 30.
void resetBackupOptions()
{
    Settings& s = settings();
    s.BackupFolder.clear();
    s.ServerPhotosFolder.clear();
    s.BackupPeriod = 60;
    s.BackupKeepDays = 14;
    s.BackupKeepWeeks = 8;
    s.BackupKeepMonths = 12;
}

// The backup lines; the folder keeps its blanks, which the other options drop. A number out of
// range keeps its default: a wrong line must not stop backups.
void readBackupOption(const QString& key, const QString& line)
{
    Settings& s = settings();
    // Taken from the raw line, after its first '=', so blanks inside a folder's name and any later
    // '=' survive. The caller passes only lines that hold an '='.
    const QString value = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
    if (key == QLatin1String("BACKUPFOLDER")) {
        s.BackupFolder = value;
        return;
    }
    if (key == QLatin1String("PHOTOSFOLDER")) {
        s.ServerPhotosFolder = value;
        return;
    }
    const std::pair<const char*, qint32*> numbers[] = {{"BACKUPPERIOD", &s.BackupPeriod},
                                                       {"BACKUPDAYS", &s.BackupKeepDays},
                                                       {"BACKUPWEEKS", &s.BackupKeepWeeks},
                                                       {"BACKUPMONTHS", &s.BackupKeepMonths}};
    for (const auto& [name, number] : numbers)
        if (key == QLatin1String(name))
            if (const std::optional<qint32> n = ToInt32(value); n && *n >= 0 && *n <= 100000)
                *number = *n;
}
// The backup lines follow the file's own lines only where a setting differs from its default, so
// that an office that never changed them keeps the file as it always was.
QString backupOptionLines()
{
    const Settings& s = settings();
    QString text;
    if (!s.BackupFolder.isEmpty())
        text += QStringLiteral("Backup Folder = ") + s.BackupFolder + QStringLiteral("\r\n");
    if (!s.ServerPhotosFolder.isEmpty())
        text += QStringLiteral("Photos Folder = ") + s.ServerPhotosFolder + QStringLiteral("\r\n");
    const std::tuple<const char*, qint32, qint32> numbers[] = {{"Backup Period = ", s.BackupPeriod, 60},
                                                               {"Backup Days = ", s.BackupKeepDays, 14},
                                                               {"Backup Weeks = ", s.BackupKeepWeeks, 8},
                                                               {"Backup Months = ", s.BackupKeepMonths, 12}};
    for (const auto& [key, value, standard] : numbers)
        if (value != standard)
            text += QLatin1String(key) + QString::number(value) + QStringLiteral("\r\n");
    return text;
}
} // namespace

// Returns the window state from the State line, std::nullopt when the file has none, and 0 when
// the file can not be read or a State or flag value is invalid.
std::optional<int> ReadIniSettings()
{
    Settings& s = settings();
    // Done before the file is opened, so a line that was removed, or a missing file, brings the
    // defaults back.
    resetBackupOptions();
    auto failed = [&s] {
        s.Gridlines = 1;
        s.AutorunReminder = s.HideCountries = s.HideRegions = s.ViewCelebrations = s.CreateLog = 0;
        return std::optional<int>(0);
    };
    QFile file(OptionsFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return failed();
    const QString content = FromCodePage1253(file.readAll());
    if (file.error() != QFileDevice::NoError)
        return failed();

    // A flag without a line in a readable file is 0, Gridlines too; it becomes 1 only through
    // failed().
    s.Gridlines = s.AutorunReminder = s.HideCountries = s.HideRegions = s.ViewCelebrations = s.CreateLog = 0;
    s.ClientListLayout.clear();
    s.keptEstates.clear();
    s.keptRequests.clear();
    s.keptRExecute.clear();
    const std::pair<const char*, quint8*> flags[] = {
        {"GRIDLINES", &s.Gridlines}, {"AUTORUNREMINDER", &s.AutorunReminder}, {"HIDECOUNTRIES", &s.HideCountries},
        {"HIDEREGIONS", &s.HideRegions}, {"VIEWCELEBRATIONS", &s.ViewCelebrations}, {"CREATELOG", &s.CreateLog}};
    const std::pair<const char*, QString*> texts[] = {
        {"ESTATES", &s.keptEstates}, {"REQUESTS", &s.keptRequests}, {"CLIENTS", &s.ClientListLayout},
        {"REXECUTE", &s.keptRExecute}};

    std::optional<int> state;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    for (const QString& line : content.split(lineBreak)) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        // Blanks and case do not matter in a name: "Hide Countries" is matched as HIDECOUNTRIES.
        // When a name occurs twice, the later line wins.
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
    if (OfficePlace::Of(s.DBFolder)->PhotosNamedByOptions())
        s.PhotosFolder = PhotosFolderOf(s.DBFolder);
    return state;
}

// Writes the state as 2 or 0 only, though the reader accepts 1 as well. The names must still match
// the reader's keys once upper-cased and stripped of blanks.
bool SaveIniSettings(bool maximized)
{
    const Settings& s = settings();
    const QString lines[] = {
        QStringLiteral("# Αρχείο ρυθμίσεων του προγράμματος ") + AppExeName(),
        QStringLiteral("# -------------------------------------------------------"),
        QStringLiteral("# Οποιαδήποτε τροποποίηση αυτού του αρχείου μπορεί να"),
        QStringLiteral("# προκαλέσει ανεπιθύμητα αποτελέσματα στην λειτουργία"),
        QStringLiteral("# του προγράμματος."),
        QString(),
        QStringLiteral("State = ") + QString::number(maximized ? 2 : 0),
        QStringLiteral("Gridlines = ") + QString::number(s.Gridlines),
        QStringLiteral("Autorun Reminder = ") + QString::number(s.AutorunReminder),
        QStringLiteral("Estates = ") + s.keptEstates,
        QStringLiteral("Requests = ") + s.keptRequests,
        QStringLiteral("Clients = ") + s.ClientListLayout,
        QStringLiteral("RExecute = ") + s.keptRExecute,
        QStringLiteral("Hide Countries = ") + QString::number(s.HideCountries),
        QStringLiteral("Hide Regions = ") + QString::number(s.HideRegions),
        QStringLiteral("View Celebrations = ") + QString::number(s.ViewCelebrations),
        QStringLiteral("Create Log = ") + QString::number(s.CreateLog),
    };
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    text += backupOptionLines();
    const std::optional<QByteArray> bytes = ToCodePage1253(text);
    // One character outside code page 1253, in a folder's name for instance, refuses the save
    // before the old file is touched.
    if (!bytes)
        return false;
    QSaveFile file(OptionsFilePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size())
        return false;
    return CommitWhole(file);
}

// Needs the user database open and throws otherwise. One row is enough to tell whether there is a
// workgroup, hence the limit; the handler is told at every call, whether or not the answer
// changed.
void CheckWorkgroups()
{
    Settings& s = settings();
    if (!dbUser)
        throw DatabaseError(0, QStringLiteral("User.MDB is not open"));
    s.HasWorkgroup = !dbUser->OpenRecordset(QStringLiteral("SELECT 1 FROM sync_workgroups LIMIT 1"))->isEOF();
    if (g_workgroupMenuHandler)
        g_workgroupMenuHandler(s.HasWorkgroup);
}

// Hands back the handler that was set before, so that a caller can restore it. The new one is not
// called here; it first hears the state at the next CheckWorkgroups().
WorkgroupMenuHandler SetWorkgroupMenuHandler(WorkgroupMenuHandler handler)
{
    return std::exchange(g_workgroupMenuHandler, std::move(handler));
}
