// An office's own export of 100,000 clients (the program's vCard export) imported back into an
// empty office, the whole command as the user runs it but for the clicks: the file read and sorted
// against the clients, the preview built with every card on its row, every card saved in one
// transaction while the list of clients is open. CPU medians of five alternating runs against the
// plainest code doing the same work: the file read whole, its lines unfolded and unescaped, each
// card's fields inserted as a client row by a prepared statement in one transaction. Exits 1 when
// over the budget; each stage is printed for information.

#include "core/Databases.h"
#include "core/SystemHelpers.h"
#include "core/User.h"
#include "parties/Client.h"
#include "parties/ClientList.h"
#include "parties/ContactExport.h"
#include "parties/ContactImport.h"
#include "parties/ContactImportDialog.h"
#include "support/TestFolder.h"
#include "BenchRuns.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <cstdio>
#include <sqlite3.h>

namespace {

// Exports generated clients to a vCard file, empties the tables, then times two ways of bringing
// that file back: the program's plan, preview and import, and a hand-written parser that feeds a
// prepared INSERT. Both read the same file and write to the same clients table, so the table is
// emptied between them. The parser works on UTF-8 bytes in a fixed order: unfold the lines, split
// off the name, split the value into parts, and only then unescape and decode. A result counts
// only if the program added every card and the open list shows them all.
constexpr int Runs = 5;
constexpr int Clients = 100000;

// The preparation step between imports. Clients are deleted first, so that rows this might leave
// in the other two tables are cleared as well and do not pile up from run to run.
void emptyOffice()
{
    dbMain->Execute(QStringLiteral("DELETE FROM clients"));
    dbMain->Execute(QStringLiteral("DELETE FROM dbupdates"));
    dbMain->Execute(QStringLiteral("DELETE FROM lan_sync"));
}

// Turns \n or \N into a line break and any other escaped character into itself. Working on bytes
// is sound because no byte of a multi-byte UTF-8 character equals a backslash; decoding waits
// until the end.
QString unescaped(QByteArrayView v)
{
    QByteArray out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        // A backslash that ends the value has nothing to escape and is kept as it is.
        if (v[i] == '\\' && i + 1 < v.size()) {
            // The escaped character is consumed here, so an escaped backslash followed by n gives
            // a backslash and an n, not a line break.
            const char next = v[++i];
            out += next == 'n' || next == 'N' ? '\n' : next;
        } else {
            out += v[i];
        }
    }
    return QString::fromUtf8(out);
}

// The parts of a value between unescaped semicolons.
QList<QByteArrayView> parts(QByteArrayView v)
{
    // The parts are views into the caller's bytes, not copies, so those bytes must outlive the
    // list.
    QList<QByteArrayView> out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < v.size(); ++i) {
        // Steps over the escaped character but leaves the escape in the part: a\;b;c gives a\;b
        // and c. Unescaping first would make the two semicolons look alike.
        if (v[i] == '\\')
            ++i;
        else if (v[i] == ';') {
            out << v.sliced(start, i - start);
            start = i + 1;
        }
    }
    // The last part has no semicolon after it. An empty value therefore gives one empty part,
    // never an empty list.
    out << v.sliced(start);
    return out;
}

// The floor: the file's cards as client rows, the plainest way.
void plainImport(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray data = f.readAll();
    QByteArray unfolded = data;
    // A fold may fall inside a multi-byte character, so lines are joined as bytes before anything
    // is decoded.
    unfolded.replace("\r\n ", "");
    // Only the length of this array is used, but its order is the key to the code below: the index
    // given to set(), the column list of the INSERT and the bound parameters must all agree. The
    // seventeenth column, user_id, is the constant 1.
    static const char* const columns[] = {"cl_uid", "cl_lastname", "cl_firstname", "cl_occup", "cl_mobile",
                                          "cl_phone1", "cl_phone2", "cl_fax", "cl_email", "cl_address",
                                          "cl_city", "cl_zip", "cl_notes", "cl_afm", "cl_doy", "cl_adt"};
    constexpr int n = int(std::size(columns));
    sqlite3* db = dbMain->handle();
    // Takes the write lock at once and keeps all the cards in one transaction, as the program's
    // import does.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO clients (cl_uid, cl_lastname, cl_firstname, cl_occup, cl_mobile, cl_phone1, cl_phone2, "
                       "cl_fax, cl_email, cl_address, cl_city, cl_zip, cl_notes, cl_afm, cl_doy, cl_adt, user_id) "
                       "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,1)",
                       -1, &st, nullptr);
    QString fields[n];
    const auto set = [&](int i, const QString& v) { fields[i] = v; };
    // Every line, name and value below is a view into unfolded, which must not change while the
    // loop runs.
    const QByteArrayView all(unfolded);
    for (qsizetype at = 0; at < all.size();) {
        // A last line without a line break runs to the end of the data; at then passes the size
        // and the loop stops.
        qsizetype end = all.indexOf("\r\n", at);
        if (end < 0)
            end = all.size();
        const QByteArrayView line = all.sliced(at, end - at);
        at = end + 2;
        // The first colon ends the name and its parameters; later ones belong to the value. Lines
        // with no colon, such as blank ones, are skipped.
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArrayView name = line.first(colon), value = line.sliced(colon + 1);
        // The fields are reused from card to card, so they are cleared here; otherwise a card
        // without a fax would take the previous card's.
        if (name == "BEGIN") {
            for (QString& field : fields)
                field.clear();
        } else if (name == "UID") {
            set(0, QString::fromLatin1(value.sliced(9)).remove(u'-').toUpper());
        } else if (name == "N") {
            // value() gives an empty part when the index is missing, so a name with no second part
            // leaves the first name empty.
            const auto p = parts(value);
            set(1, unescaped(p.value(0)));
            set(2, unescaped(p.value(1)));
        } else if (name == "TITLE") {
            set(3, unescaped(value));
        } else if (name.startsWith("TEL;TYPE=cell")) {
            set(4, unescaped(value));
        } else if (name.startsWith("TEL;TYPE=\"home")) {
            set(5, unescaped(value));
        } else if (name.startsWith("TEL;TYPE=\"work")) {
            set(6, unescaped(value));
        } else if (name.startsWith("TEL;TYPE=fax")) {
            set(7, unescaped(value));
        } else if (name == "EMAIL") {
            set(8, unescaped(value));
        } else if (name.startsWith("ADR")) {
            // Parts 2, 3 and 5 are the street, city and postal code: ;;Street 5\; 3;City;;10005
            // gives "Street 5; 3", "City" and "10005".
            const auto p = parts(value);
            set(9, unescaped(p.value(2)));
            set(10, unescaped(p.value(3)));
            set(11, unescaped(p.value(5)));
        } else if (name == "NOTE") {
            set(12, unescaped(value));
        } else if (name == "X-ORVALIS-AFM") {
            set(13, unescaped(value));
        } else if (name == "X-ORVALIS-DOY") {
            set(14, unescaped(value));
        } else if (name == "X-ORVALIS-ADT") {
            set(15, unescaped(value));
        } else if (name == "END") {
            for (int i = 0; i < n; ++i) {
                // A field the card did not have becomes empty text here, not NULL.
                const QByteArray utf8 = fields[i].toUtf8();
                // Parameters count from 1, fields from 0. SQLITE_TRANSIENT makes SQLite copy the
                // bytes, because utf8 is gone before the statement is stepped.
                sqlite3_bind_text(st, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            }
            sqlite3_step(st);
            // Makes the statement ready for the next card. Old bindings survive a reset, but the
            // loop above overwrites all sixteen.
            sqlite3_reset(st);
        }
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

} // namespace

// Builds the export, runs the comparison and returns 0 only when both the budget and the row
// counts hold.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestFolder folder;
    CurrentUser.LoginDefault();
    // The office's clients, every field filled, exported as the user exports them.
    QList<qint32> ids;
    {
        Transaction tr(*dbMain);
        for (int i = 0; i < Clients; ++i) {
            // The values are chosen to need escaping: a comma in the occupation, a semicolon in
            // the address and a line break in the notes.
            dbMain->Execute(QStringLiteral("INSERT INTO clients (cl_uid, user_id, cl_lastname, cl_firstname, cl_afm, cl_doy, "
                                           "cl_adt, cl_occup, cl_phone1, cl_phone2, cl_fax, cl_mobile, cl_email, cl_address, "
                                           "cl_city, cl_zip, cl_notes, isbuyer, InDate) VALUES (?,1,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                            {NewUID(), QStringLiteral("Επώνυμο-%1").arg(i), QStringLiteral("Όνομα %1").arg(i % 431),
                             QString::number(100000000 + i), QStringLiteral("Α' Αθηνών"), QStringLiteral("ΑΒ %1").arg(i),
                             QStringLiteral("Ιατρός, παθολόγος %1").arg(i % 120), QStringLiteral("210 %1").arg(1000000 + i),
                             QStringLiteral("211 %1").arg(1000000 + i), QStringLiteral("213 %1").arg(1000000 + i),
                             QStringLiteral("69%1").arg(10000000 + i), QStringLiteral("pelatis%1@example.gr").arg(i),
                             QStringLiteral("Οδός Ελευθερίας %1; 3ος").arg(i), QStringLiteral("Πόλη %1").arg(i % 50),
                             QStringLiteral("1%1").arg(i % 10000, 4, 10, QChar(u'0')),
                             QStringLiteral("Γραμμή πρώτη\nΓραμμή δεύτερη %1").arg(i), i % 2,
                             QDate(2000, 1, 1).addDays(i % 8000).toString(Qt::ISODate)});
            // Read right after its own insert, before another one replaces it; the export takes
            // its clients from these ids.
            ids << qint32(dbMain->LastInsertId());
        }
        tr.Commit();
    }
    const QString path = folder.path() + QStringLiteral("clients.vcf");
    {
        // The block closes the file, so everything is on disk before its size is read and the
        // imports open it.
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        WriteContacts(out, ContactKind::Client, ids, VCardVersion::V4);
    }
    std::printf("export of %d clients: %.1f MB\n", Clients, double(QFileInfo(path).size()) / (1024 * 1024));
    // Only after the export, which needs the rows; the list below then starts empty.
    emptyOffice();

    // Stays open through all the runs, so that the cost of following the saved clients is part of
    // the program's time.
    ClientList list;
    list.Load(0);
    double reading = 0, preview = 0, writing = 0;
    int added = 0;
    const auto program = [&] {
        // The preview and the saving are timed inside this outer measurement, so reading holds the
        // whole command. With a total of 900 ms, 200 of preview and 500 of saving, reading and
        // sorting took 200.
        reading += CpuMillis([&] {
            const ContactImportPlan plan = PlanContactImport(path, [](int, int) { return true; });
            preview += CpuMillis([&] { ContactImportDialog dialog(plan); });
            // added is overwritten by each run, so the check at the end sees the last one.
            writing += CpuMillis([&] { added = ImportContacts(plan.entries, [](int, int) { return true; }).added; });
        });
    };
    const auto floor = [&] { plainImport(path); };
    // Program and floor each insert the full set, so each needs an empty table; the program would
    // otherwise sort the cards against clients already there.
    const Medians m = AlternatePrepared(Runs, emptyOffice, program, floor);
    const double runs = Runs + 1;
    // The stages' figures are means over every run, the warm-up's included.
    std::printf("clients added: %d, in the open list: %d\n", added, list.ListCount());
    std::printf("  read and sorted %.0f ms, preview %.0f ms, saved %.0f ms (CPU means)\n", (reading - preview - writing) / runs,
                preview / runs, writing / runs);
    // The ratio comes first, so it is printed even when a count is wrong. A quick import that lost
    // cards still fails.
    const bool ok = ReportRatio("importing 100,000 cards", m, 10.0, Runs) && added == Clients && list.ListCount() == Clients;
    return ok ? 0 : 1;
}
