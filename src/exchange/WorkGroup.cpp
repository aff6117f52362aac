/*
 * Keeps a work group and its stations in memory and moves them between the user database and the
 * exchange server's replies. Load fills the object from the tables, SetFromXML replaces group and
 * stations from a reply, and Save writes the result back in one transaction. Each station is a
 * GlobalItem whose ID is the number the exchange uses, whose Tag is its local row (0 until stored)
 * and whose Text is its elements as XML. The accessors read from that text on demand, by an index
 * that starts at 1.
 */
#include "exchange/WorkGroup.h"

#include "core/Databases.h"
#include "core/ElementStrings.h"
#include "core/ReceivedRecords.h"
#include "core/Settings.h"

#include <QSet>
#include <stdexcept>
#include <limits>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Pairs each XML element with its column. Both stationText and Save walk this table, so an element
// added here is read and written alike; one that holds text must also be named in TextElements, or
// Save stores it as a number.
const char* const StationColumns[][2] = {
    {"id", "st_id"}, {"lname", "st_lname"}, {"fname", "st_fname"}, {"occup", "st_occup"},
    {"company", "st_company"}, {"visible", "st_visible"}, {"clients", "ex_clients"},
    {"estates", "ex_estates"}, {"requests", "ex_requests"}, {"history", "ex_history"},
    {"images", "ex_images"}, {"coworkers", "ex_coworkers"},
};
const QStringList TextElements = {u"lname"_s, u"fname"_s, u"occup"_s, u"company"_s};

// A whole number from a reply or a stored station: missing or blank is 0; anything else must be
// a number that fits [min, max].
std::optional<qint64> replyNumber(const QString& data, const QString& tag, qint64 min, qint64 max)
{
    const QString value = ReceivedText(data, tag).trimmed();
    if (value.isEmpty())
        return 0;
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    // With the range 0 to 255, "255" passes while "256", "-1" and "abc" give no value. Callers can
    // so tell a bad number from a missing one, which was already returned as 0.
    if (!ok || n < min || n > max)
        return std::nullopt;
    return n;
}

// The lenient reading, for display and storage: text that is no number counts as 0 instead of
// being refused.
qint64 storedNumber(const QString& data, const QString& tag)
{
    return replyNumber(data, tag, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()).value_or(0);
}

// The station's elements as a stored row gives them.
QString stationText(const Recordset& rs)
{
    QString out;
    for (const auto& [tag, column] : StationColumns)
        out += MakeXMLElement(QString::fromLatin1(tag), rs.Fields(QString::fromLatin1(column)));
    return out;
}

GlobalItem stationItem(const Recordset& rs)
{
    GlobalItem item;
    item.ID = rs.Fields(u"st_id"_s).toInt();
    item.Tag = rs.Fields(u"entry_id"_s).toInt();
    item.Text = stationText(rs);
    return item;
}

// The workgroup password is kept scrambled with the stations' shared key, then base64, so that the
// user database never shows it. A row written before that holds the password as typed.
QString storedPassword(const QString& plain)
{
    if (plain.isEmpty())
        return {};
    bool ok = false;
    const QString scrambled = ScrambleText(plain, &ok);
    // Save calls this before the group's Update and before its commit, so a password that cannot
    // be scrambled stops the save there.
    if (!ok)
        throw std::invalid_argument("Ο κωδικός της ομάδας περιέχει χαρακτήρες που δεν αποθηκεύονται.");
    return QString::fromLatin1(scrambled.toLatin1().toBase64());
}

// Undoes storedPassword, and passes through a value that was stored as typed. Only text that is
// valid base64 and decodes to something starting with '!' is unscrambled. "abc$" is not base64,
// and "abcd" decodes to bytes that start with 'i', so both come back unchanged.
QString typedPassword(const QVariant& stored)
{
    const QString text = NullToEmpty(stored).toString();
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (text.isEmpty() || !decoded || !decoded.decoded.startsWith('!'))
        return text;
    return UnscrambleText(QString::fromLatin1(decoded.decoded));
}

} // namespace

// The station code loses its dashes here because SetFromXML compares it as a whole with the pass
// element of each station in a reply.
WorkGroup::WorkGroup()
    : wgServer(u"http://"_s), wgStation(QString(settings().StationCode).remove(QLatin1Char('-')))
{
}

// Turns the callers' index from 1 into the list's from 0. An index of 0 or past the end gives
// null, which the accessors turn into an empty text, 0 or false.
const GlobalItem* WorkGroup::station(int index) const
{
    return index >= 1 && index <= m_stations.size() ? &m_stations[index - 1] : nullptr;
}

QString WorkGroup::element(int index, const char* tag) const
{
    const GlobalItem* s = station(index);
    return s ? ReceivedText(s->Text, QString::fromLatin1(tag)) : QString();
}

// Searches by local row (Tag), not by the exchange's station number. The result suits the
// accessors directly, and 0 means not found.
int WorkGroup::StationIndex(qint32 id) const
{
    for (int i = 0; i < m_stations.size(); ++i)
        if (m_stations[i].Tag.toInt() == id)
            return i + 1;
    return 0;
}

// Lists the exchange numbers of stored stations only. Right after SetFromXML all Tags are 0, so
// the result is empty until Save has given them rows.
QString WorkGroup::GetStationXML() const
{
    QString out;
    for (const GlobalItem& s : m_stations)
        if (s.Tag.toInt() != 0)
            out += MakeXMLElement(u"stid"_s, QString::number(s.ID));
    return out;
}

qint32 WorkGroup::stID(int index) const
{
    const GlobalItem* s = station(index);
    return s ? s->ID : 0;
}

QString WorkGroup::stLName(int index) const { return element(index, "lname"); }
QString WorkGroup::stFName(int index) const { return element(index, "fname"); }
QString WorkGroup::stOccup(int index) const { return element(index, "occup"); }
QString WorkGroup::stCompany(int index) const { return element(index, "company"); }

bool WorkGroup::stVisible(int index) const
{
    const GlobalItem* s = station(index);
    return s && storedNumber(s->Text, u"visible"_s) == 1;
}

// A grpID of 0 or less reloads the group whose ID is already set. The station list is emptied even
// when no row is found, while the other fields then keep their values.
void WorkGroup::Load(qint32 grpID, bool AddStations)
{
    if (grpID > 0)
        ID = grpID;
    m_stations.clear();
    auto rs = dbUser->OpenRecordset(u"SELECT * FROM sync_workgroups WHERE entry_id=?"_s, {ID});
    if (rs->isEOF())
        return;
    wgID = rs->Fields(u"wg_id"_s).toInt();
    wgServer = NullToEmpty(rs->Fields(u"wg_server"_s)).toString();
    wgName = NullToEmpty(rs->Fields(u"wg_name"_s)).toString();
    wgPass = typedPassword(rs->Fields(u"wg_pass"_s));
    wgType = quint8(rs->Fields(u"wg_type"_s).toInt());
    wgDesc = NullToEmpty(rs->Fields(u"wg_desc"_s)).toString();
    wgDefault = quint8(rs->Fields(u"wg_default"_s).toInt());
    StationPass = NullToEmpty(rs->Fields(u"st_pass"_s)).toString();
    StationDesc = NullToEmpty(rs->Fields(u"st_desc"_s)).toString();
    // The list stays empty here. Save deletes stored stations that the list lacks, so a group
    // loaded this way must not be saved if its stations are to be kept.
    if (!AddStations)
        return;
    for (auto st = dbUser->OpenRecordset(u"SELECT * FROM sync_stations WHERE wg_id=? ORDER BY entry_id"_s, {ID});
         !st->isEOF(); st->MoveNext())
        m_stations.append(stationItem(*st));
}

void WorkGroup::Save()
{
    Transaction tr(*dbUser);
    bool hasDefault = false;
    dbUser->Scalar(u"SELECT entry_id FROM sync_workgroups WHERE wg_default=1"_s, {}, &hasDefault);
    // When no stored group is the default, the one being saved becomes it.
    if (!hasDefault)
        wgDefault = 1;
    auto rs = dbUser->OpenRecordset(u"SELECT * FROM sync_workgroups WHERE entry_id=?"_s, {ID}, RecordsetType::Dynaset);
    if (rs->isEOF())
        rs->AddNew();
    else
        rs->Edit();
    rs->SetField(u"wg_id"_s, wgID);
    rs->SetField(u"wg_server"_s, wgServer);
    rs->SetField(u"wg_name"_s, wgName);
    rs->SetField(u"wg_pass"_s, storedPassword(wgPass));
    rs->SetField(u"wg_type"_s, wgType);
    rs->SetField(u"wg_desc"_s, wgDesc);
    rs->SetField(u"wg_default"_s, wgDefault);
    rs->SetField(u"st_desc"_s, StationDesc);
    rs->SetField(u"st_pass"_s, StationPass);
    rs->Update();
    const qint32 newID = qint32(rs->LastModifiedId());
    // New rows' ids go into a copy, so if a step throws before the commit, m_stations still has
    // the Tags it had.
    QList<GlobalItem> stations = m_stations;
    QList<qint32> kept;
    for (GlobalItem& s : stations) {
        auto row = dbUser->OpenRecordset(u"SELECT * FROM sync_stations WHERE entry_id=?"_s, {s.Tag.toInt()},
                                         RecordsetType::Dynaset);
        if (row->isEOF())
            row->AddNew();
        else
            row->Edit();
        for (const auto& [tag, column] : StationColumns) {
            const QString name = QString::fromLatin1(tag);
            const QString col = QString::fromLatin1(column);
            if (TextElements.contains(name))
                row->SetField(col, ReceivedText(s.Text, name));
            else
                row->SetField(col, storedNumber(s.Text, name));
        }
        // A station's wg_id column holds the group's local entry_id, the value Load selects by,
        // and not the server's wgID.
        row->SetField(u"wg_id"_s, newID);
        row->Update();
        s.Tag = qint32(row->LastModifiedId());
        kept << s.Tag.toInt();
    }
    // The stored stations the list no longer holds go.
    QList<qint32> gone;
    for (auto rs = dbUser->OpenRecordset(u"SELECT entry_id FROM sync_stations WHERE wg_id=?"_s, {newID}); !rs->isEOF();
         rs->MoveNext())
        if (!kept.contains(rs->Fields(0).toInt()))
            gone << rs->Fields(0).toInt();
    // The ids were gathered first, so no row is deleted while the recordset is still being read.
    for (qint32 id : gone)
        dbUser->Execute(u"DELETE FROM sync_stations WHERE entry_id=?"_s, {id});
    tr.Commit();
    ID = newID;
    m_stations = stations;
}

// Takes over a server reply and returns an empty text, or the message to show when the reply is
// refused. Everything is checked into local variables first and the members are set only at the
// end, so a refused reply changes nothing.
QString WorkGroup::SetFromXML(const QString& data)
{
    const QString refused = u"Η απάντηση του server δεν είναι έγκυρη: "_s;
    const auto id = replyNumber(data, u"wgid"_s, 0, std::numeric_limits<qint32>::max());
    if (!id)
        return refused + u"ο κωδικός της ομάδας εργασίας δεν είναι αριθμός."_s;
    const auto type = replyNumber(data, u"wgtype"_s, 0, 255);
    if (!type)
        return refused + u"το είδος της ομάδας εργασίας δεν είναι αριθμός από 0 έως 255."_s;

    QList<GlobalItem> stations;
    QSet<qint64> seen;
    QString ownPass, ownDesc;
    bool own = false;
    const QStringList pieces = SplitXMLElements(ReceivedText(data, u"stations"_s), u"station"_s);
    // The last piece is not read as a station: three pieces give at most two. Writing i + 1 < size
    // also copes with an empty list.
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        const QString& piece = pieces[i];
        const auto stationId = replyNumber(piece, u"id"_s, 0, std::numeric_limits<qint32>::max());
        if (!stationId)
            return refused + u"ο κωδικός ενός σταθμού δεν είναι αριθμός."_s;
        // The entry whose pass equals this station's code is this station itself. It stays out of
        // the list, and its pass and name become StationPass and StationDesc.
        if (ReceivedText(piece, u"pass"_s) == wgStation) {
            own = true;
            ownPass = ReceivedText(piece, u"pass"_s);
            ownDesc = ReceivedText(piece, u"lname"_s) + u' ' + ReceivedText(piece, u"fname"_s);
            continue;
        }
        // A missing id counts as 0, so two stations without one are refused as a duplicate too.
        if (seen.contains(*stationId))
            return refused + u"ο σταθμός %1 αναφέρεται δύο φορές."_s.arg(*stationId);
        seen.insert(*stationId);
        GlobalItem item;
        item.ID = qint32(*stationId);
        // No local row yet: the next Save adds each of these as a new row and deletes the group's
        // earlier ones.
        item.Tag = 0;
        item.Text = piece;
        stations.append(item);
    }
    m_stations = stations;
    wgID = qint32(*id);
    wgDesc = ReceivedText(data, u"wgdesc"_s);
    wgType = quint8(*type);
    // A reply that does not name this station leaves the earlier StationPass and StationDesc
    // standing.
    if (own) {
        StationPass = ownPass;
        StationDesc = ownDesc;
    }
    return {};
}
