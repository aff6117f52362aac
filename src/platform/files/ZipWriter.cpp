/*
 * Writes a zip archive to a device in one forward pass, never seeking back. Each entry goes out as
 * a local header and its data, while a record of it is kept in m_entries; finish turns those
 * records into the central directory, so it comes last. A deflated entry is one begin, its writes
 * and one end, with nothing else added in between, since write and end work on the last record and
 * the one shared zlib stream. All output passes through put, which counts the bytes that offsets
 * are taken from and makes a failure permanent.
 */
#include "platform/files/ZipWriter.h"

#include <QDateTime>
#include <QIODevice>
#include <QtEndian>
#include <zlib.h>

namespace {

constexpr quint16 Stored = 0, Deflated = 8;
// Bit 3: checksum and sizes follow the data; bit 11: the name is UTF-8.
constexpr quint16 SizesAfter = 0x0008, Utf8Name = 0x0800;
// Written as ten times the format version: 20 is 2.0, which deflated entries need.
constexpr quint16 Version = 20;

void add16(QByteArray& to, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    to.append(b, 2);
}

void add32(QByteArray& to, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    to.append(b, 4);
}

} // namespace

// What a local header and the central directory's entry both say of an entry, from the version
// needed to the length of its extra field.
static void addEntryFields(QByteArray& to, quint16 flags, quint16 method, quint16 time, quint16 date, quint32 crc,
                           quint32 compressed, quint32 size, qsizetype nameSize)
{
    add16(to, Version);
    add16(to, flags);
    add16(to, method);
    add16(to, time);
    add16(to, date);
    add32(to, crc);
    add32(to, compressed);
    add32(to, size);
    // The length in UTF-8 bytes, not in characters.
    add16(to, quint16(nameSize));
    add16(to, 0);
}

ZipWriter::ZipWriter(QIODevice* out) : m_out(out)
{
    // The time the files were written, in the DOS form the format keeps.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    // Seven bits of years since 1980, four of month, five of day: 15 March 2024 gives 44 << 9 | 3
    // << 5 | 15 = 22639. An earlier year is raised to 1980, as the field can't go below it.
    m_date = quint16(((std::max(d.year(), 1980) - 1980) << 9) | (d.month() << 5) | d.day());
    // Seconds are kept in steps of two, so 30 and 31 both become 15.
    m_time = quint16((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
}

ZipWriter::~ZipWriter()
{
    if (m_z) {
        deflateEnd(m_z);
        delete m_z;
    }
}

bool ZipWriter::put(QByteArrayView bytes)
{
    // After one failure nothing more is written, so callers may check only the last result.
    if (!m_ok)
        return false;
    if (m_out->write(bytes.data(), bytes.size()) != bytes.size())
        m_ok = false;
    m_written += quint64(bytes.size());
    // Without the extensions for large archives every offset must fit in 32 bits.
    if (m_written > 0xFFFFFFFFull)
        m_ok = false;
    return m_ok;
}

bool ZipWriter::addStored(const QString& name, QByteArrayView data)
{
    Entry e;
    e.name = name.toUtf8();
    e.method = Stored;
    e.flags = Utf8Name;
    e.offset = quint32(m_written);
    e.crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
    e.size = e.compressed = quint32(data.size());
    QByteArray h;
    add32(h, 0x04034b50);
    addEntryFields(h, e.flags, e.method, m_time, m_date, e.crc, e.compressed, e.size, e.name.size());
    h += e.name;
    m_entries.append(e);
    return put(h) && put(data);
}

bool ZipWriter::begin(const QString& name)
{
    Entry e;
    e.name = name.toUtf8();
    e.method = Deflated;
    e.flags = Utf8Name | SizesAfter;
    // The narrowing loses nothing in a good archive: past 32 bits put has already cleared m_ok.
    e.offset = quint32(m_written);
    QByteArray h;
    add32(h, 0x04034b50);
    // The checksum and sizes follow the data.
    addEntryFields(h, e.flags, e.method, m_time, m_date, 0, 0, 0, e.name.size());
    h += e.name;
    m_entries.append(e);
    if (!m_z)
        m_z = new z_stream_s{};
    else
        deflateEnd(m_z);
    *m_z = z_stream_s{};
    // A raw stream (negative window bits): the archive carries its own checksum. The fastest level
    // still makes a table's text several times smaller.
    if (deflateInit2(m_z, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        m_ok = false;
    m_buffer.resize(256 * 1024);
    return put(h);
}

bool ZipWriter::deflate(QByteArrayView data, int flush)
{
    m_z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    m_z->avail_in = uInt(data.size());
    // A full output buffer means zlib may hold more, so it is called again; if it had no more,
    // that call makes nothing and the loop ends. With Z_FINISH only Z_STREAM_END ends a successful
    // run.
    do {
        m_z->next_out = reinterpret_cast<Bytef*>(m_buffer.data());
        m_z->avail_out = uInt(m_buffer.size());
        const int rc = ::deflate(m_z, flush);
        if (rc == Z_STREAM_ERROR) {
            m_ok = false;
            return false;
        }
        const qsizetype made = m_buffer.size() - qsizetype(m_z->avail_out);
        if (made > 0 && !put(QByteArrayView(m_buffer.constData(), made)))
            return false;
        if (flush == Z_FINISH && rc == Z_STREAM_END)
            break;
    } while (m_z->avail_out == 0 || (flush == Z_FINISH));
    return m_ok;
}

bool ZipWriter::write(QByteArrayView data)
{
    if (!m_ok || m_entries.isEmpty() || !m_z)
        return false;
    Entry& e = m_entries.last();
    // Continues from the checksum of the earlier pieces, which starts at 0.
    e.crc = quint32(crc32(e.crc, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
    e.size += quint32(data.size());
    // A wrapped sum is smaller than the piece just added: 4294967290 + 10 becomes 4, below 10.
    if (quint64(e.size) < quint64(data.size()))
        m_ok = false;
    return deflate(data, Z_NO_FLUSH);
}

bool ZipWriter::end()
{
    if (!m_ok || m_entries.isEmpty() || !m_z)
        return false;
    // No new input: this drains what zlib still holds, so total_out is final only after it.
    if (!deflate({}, Z_FINISH))
        return false;
    Entry& e = m_entries.last();
    e.compressed = quint32(m_z->total_out);
    QByteArray d;
    add32(d, 0x08074b50);
    add32(d, e.crc);
    add32(d, e.compressed);
    add32(d, e.size);
    return put(d);
}

bool ZipWriter::finish()
{
    // Taken before the directory is written, when the count is still the directory's own offset.
    const quint32 start = quint32(m_written);
    QByteArray c;
    for (const Entry& e : std::as_const(m_entries)) {
        add32(c, 0x02014b50);
        add16(c, Version);   // made by
        // Deflated entries carry their real checksum and sizes here, where their local headers
        // have zeros.
        addEntryFields(c, e.flags, e.method, m_time, m_date, e.crc, e.compressed, e.size, e.name.size());
        add16(c, 0);
        add16(c, 0);
        add16(c, 0);
        add32(c, 0);
        add32(c, e.offset);
        c += e.name;
    }
    // Measured before the end record joins the same array, as the size must cover the entries
    // alone.
    const quint32 size = quint32(c.size());
    add32(c, 0x06054b50);
    add16(c, 0);
    add16(c, 0);
    // The count is given twice, for this disk and for the whole archive, which are the same here.
    add16(c, quint16(m_entries.size()));
    add16(c, quint16(m_entries.size()));
    add32(c, size);
    add32(c, start);
    add16(c, 0);
    return put(c);
}
