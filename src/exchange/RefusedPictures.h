#pragma once
// The received pictures this station refused and left on a partner's server, counted across the
// program's runs: an office that starts the program each morning and receives once a day would
// otherwise never reach the count that tells a broken file as the partner's. Kept in a file of the
// station's own (OwnName::RefusedPictures), not in the office's records: what one station's
// receives saw is no other station's business. The file is scratch: a cut, foreign, empty or huge
// one reads as no count, so a picture is at worst asked for again, never let go early.

#include <QByteArray>
#include <QList>
#include <QString>

class RefusedPictures
{
public:
    // How many receives in a row may bring a picture refused with the very same answer before it is
    // taken as the partner's file.
    static constexpr int Tries = 3;
    // Pictures the file keeps at most, the most recently refused first: one a partner stopped
    // offering (cancelled, or its workgroup moved to another server) is forgotten in time.
    static constexpr qsizetype Kept = 200;

    struct Count
    {
        QByteArray answer;   // the refused answer's SHA-256; empty when nothing came
        int tries = 0;       // receives in a row that refused that answer; 0 for none
    };

    // The counts as the file holds them.
    static RefusedPictures Read();
    static QString File();

    Count Of(const QString& server, const QString& picture) const;
    // Counts one more receive that refused `answer`, or the first one when the answer changed, and
    // writes the file; the count reached.
    int Refused(const QString& server, const QString& picture, const QByteArray& answer);
    // Drops the picture's count (it came whole, or it is let go) and writes the file if it had one.
    void Forget(const QString& server, const QString& picture);

private:
    struct Entry
    {
        QString server, picture;
        Count count;
    };
    QList<Entry> m_entries;
    qsizetype find(const QString& server, const QString& picture) const;
    void write() const;
};
