#pragma once
// A zip archive written front to back, for the office documents the program hands to other programs
// (an OpenDocument spreadsheet is one). An entry is either stored as it is, with its size known
// beforehand (a document's "mimetype" must be so, and first), or deflated as it is written, its
// checksum and sizes following it, so a large entry is never held whole in memory.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

class QIODevice;
struct z_stream_s;

class ZipWriter
{
public:
    explicit ZipWriter(QIODevice* out);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    bool addStored(const QString& name, QByteArrayView data);
    // A deflated entry: begin, write its bytes in any number of pieces, end.
    bool begin(const QString& name);
    bool write(QByteArrayView data);
    bool end();
    // The central directory; the archive is whole once this returned true.
    bool finish();

    // False once any write to the device failed.
    bool ok() const { return m_ok; }

private:
    struct Entry
    {
        QByteArray name;
        quint32 crc = 0, compressed = 0, size = 0, offset = 0;
        quint16 method = 0, flags = 0;
    };

    bool put(QByteArrayView bytes);
    bool deflate(QByteArrayView data, int flush);

    QIODevice* m_out;
    QList<Entry> m_entries;
    z_stream_s* m_z = nullptr;
    QByteArray m_buffer;
    quint64 m_written = 0;
    quint16 m_time = 0, m_date = 0;
    bool m_ok = true;
};
