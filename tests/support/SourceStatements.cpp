/*
 * Reads C++ sources as text and collects the SQL written in their string literals.
 * ReadSourceStatements walks a folder, hands each file to LiteralsOf, and keeps the literals that
 * IsStatement accepts, apart by whether they stand whole or are glued to something with a plus.
 * OneEngineOf and FilledAsItRuns each take one SQL text and tell whether it belongs to a single
 * engine, and whether it has places still to be filled. All matching is on plain text and minds
 * upper and lower case.
 */
#include "support/SourceStatements.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <stdexcept>

// One pass over the characters. Adjacent literals collect in `current` until a character other
// than space, comment or literal ends the run, so "SELECT a " "FROM b" comes out as one text.
QList<Literal> LiteralsOf(const QString& code)
{
    QList<Literal> found;
    QString current;
    bool open = false;   // a literal was read and the next may join it
    qsizetype startedAt = 0;
    const qsizetype n = code.size();
    // Looks from `at` in one direction for a plus, past spaces and the parentheses that wrap a
    // literal; any other character, or the end of the code, means none.
    const auto joined = [&code, n](qsizetype at, int step) {
        for (qsizetype k = at; k >= 0 && k < n; k += step) {
            const QChar c = code.at(k);
            if (c == u'+')
                return true;
            // Past a wrapping QStringLiteral( or the closing parenthesis of one.
            if (!c.isSpace() && !(step < 0 ? c == u'(' : c == u')'))
                return false;
        }
        return false;
    };
    // Ends the run, if one is open. `endedAt` is the first character after it, where the search
    // for a following plus begins.
    const auto flush = [&](qsizetype endedAt) {
        if (open) {
            // The wrapper's name stands before its parenthesis: step over it too.
            qsizetype before = startedAt - 1;
            while (before >= 0 && code.at(before).isSpace())
                --before;
            // In x + QStringLiteral("b") the plus stands before the name, so the search backwards
            // must start left of it.
            if (before >= 0 && code.at(before) == u'(') {
                --before;
                while (before >= 0 && (code.at(before).isLetterOrNumber() || code.at(before) == u'_'))
                    --before;
            }
            found << Literal{current, joined(before, -1) || joined(endedAt, 1)};
        }
        current.clear();
        open = false;
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = code.at(i);
        // Comments leave the run open, so literals with a comment between them still join; quotes
        // inside a comment are never read as literals.
        if (c == u'/' && i + 1 < n && code.at(i + 1) == u'/') {
            i = code.indexOf(u'\n', i);
            if (i < 0)
                break;
            continue;
        }
        if (c == u'/' && i + 1 < n && code.at(i + 1) == u'*') {
            const qsizetype end = code.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            continue;
        }
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // A literal's prefix (u, u8, U, L) and raw mark.
        qsizetype j = i;
        // Three characters at most, the longest prefix being u8R.
        while (j < n && j - i < 3 && (code.at(j) == u'u' || code.at(j) == u'8' || code.at(j) == u'U' || code.at(j) == u'L'
                                       || code.at(j) == u'R'))
            ++j;
        // Letters count as a prefix only right before the quote and not as the tail of a longer
        // identifier.
        const bool prefixed = j > i && j < n && code.at(j) == u'"'
            && (i == 0 || !(code.at(i - 1).isLetterOrNumber() || code.at(i - 1) == u'_'));
        if (c == u'"' || prefixed) {
            if (!open)
                startedAt = i;
            const bool raw = prefixed && code.at(j - 1) == u'R';
            qsizetype k = j + 1;
            if (raw) {
                // R"x(abc)x" has the delimiter x: the text ends at )x" and not at the first quote,
                // and backslashes in it stay as they are.
                const qsizetype paren = code.indexOf(u'(', k);
                const QString close = u')' + code.mid(k, paren - k) + u'"';
                const qsizetype end = code.indexOf(close, paren);
                current += code.mid(paren + 1, end - paren - 1);
                k = end + close.size();
            } else {
                for (; k < n && code.at(k) != u'"'; ++k) {
                    QChar ch = code.at(k);
                    // Stepping over the backslash keeps an escaped quote from ending the literal.
                    if (ch == u'\\' && k + 1 < n) {
                        const QChar e = code.at(++k);
                        ch = e == u'n' ? QChar(u'\n') : e == u't' ? QChar(u'\t') : e == u'0' ? QChar(u'\0') : e;
                    }
                    current += ch;
                }
                ++k;
            }
            open = true;
            // A user-defined suffix (_s) belongs to the literal.
            while (k < n && (code.at(k).isLetterOrNumber() || code.at(k) == u'_'))
                ++k;
            i = k;
            continue;
        }
        // Flushed before the character is looked at, so "a", "b" gives two literals and "a" + "b"
        // two pieces.
        flush(i);
        // Skipped whole, or the quote in '"' would open a literal. In 1'000 no apostrophe stands
        // two places on, so only the separator is passed.
        if (c == u'\'') {
            // A character literal ('"', '\''), or a digit separator, which ends at once.
            qsizetype k = i + 1;
            if (k < n && code.at(k) == u'\\')
                ++k;
            i = (k + 1 < n && code.at(k + 1) == u'\'') ? k + 2 : i + 1;
            continue;
        }
        ++i;
    }
    flush(n);
    return found;
}

// The keyword must come first, in capitals, with white space after it: "SELECT 1" passes, "Select
// a file" does not.
bool IsStatement(const QString& text)
{
    static const QRegularExpression start(
        QStringLiteral("^\\s*(SELECT|INSERT|UPDATE|DELETE|CREATE|ALTER|DROP|WITH|REPLACE)\\s"));
    return start.match(text).hasMatch();
}

namespace {
// Each row holds a marker, whether it belongs to the server (true) or the files (false), and the
// reason.
const OneEngine oneEngine[] = {
    {"sqlite_", false, "the files' own catalogue"},
    {"pragma_", false, "the files' own settings"},
    {"PRAGMA", false, "the files' own settings"},
    {"dbstat", false, "the files' own page statistics"},
    {"total_changes()", false, "the files' own count of changed rows"},
    {"EXPLAIN QUERY PLAN", false, "the files' own query plan"},
    {"pg_", true, "the server's own catalogue and locks"},
    {"information_schema", true, "the server's own catalogue"},
    {"to_reg", true, "the server's own catalogue"},
    {"$f$", true, "a function of the server's own language"},
    {"CREATE COLLATION", true, "the server's collation of the program"},
    {"CREATE OR REPLACE", true, "a function of the server's own"},
    {"CREATE SCHEMA", true, "the server's schemas"},
    {"DROP FUNCTION", true, "a function of the server's own"},
    {"LANGUAGE sql", true, "a function of the server's own"},
    {"SET search_path", true, "the server's own setting"},
    {"set_config", true, "the server's own setting"},
    {"orvalis_counters", true, "the server's counted keys"},
    {"FROM ONLY ", true, "a table's own rows, without those of the tables others made to inherit it"},
    {"txid_", true, "the server's own numbers of transactions, which a cut restore's journal names"},
    {"CAST(xmin AS text)", true, "the transaction that wrote a row last, which a test reads to see a row left alone"},
    {"GRANT ", true, "the server's privileges, which a test gives to see them kept"},
    {"_privilege(", true, "the server's privileges, which a test reads to see them kept"},
    {"setval(", true, "the server's sequences, which a test sets back to see them named and mended"},
    {"WHERE 0", false, "the files' write lock, taken by a write that changes nothing"},
    // Brinomel's alarms read and write the station's own appointments file, never a server.
    {"row_version IS ?", false, "the station's own appointments file"},
};
} // namespace

// The first row whose marker occurs anywhere in the text wins, so order counts when several match.
// The pointer is into the static table, not to be freed; null means no marker was found.
const OneEngine* OneEngineOf(const QString& sql)
{
    for (const OneEngine& e : oneEngine)
        if (sql.contains(QLatin1String(e.marker)))
            return &e;
    return nullptr;
}

// An unreadable file raises an error, since skipping it would silently leave its statements out.
SourceStatements ReadSourceStatements(const QString& tree)
{
    SourceStatements found;
    for (QDirIterator it(tree, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("can not read " + f.fileName().toStdString());
        for (const Literal& l : LiteralsOf(QString::fromUtf8(f.readAll()))) {
            if (!IsStatement(l.text))
                continue;
            // Only a piece that begins with a keyword gets here; a glued " WHERE id = 1" was
            // dropped above. A whole statement found in several files keeps the path of the first
            // one read.
            if (l.piece)
                found.pieces.insert(l.text);
            else if (!found.statements.contains(l.text))
                found.statements.insert(l.text, QDir(tree).relativeFilePath(f.fileName()));
        }
    }
    return found;
}

// A percent sign with a digit after it, as QString::arg fills: "FROM %1" matches, LIKE 'a%' does
// not.
bool FilledAsItRuns(const QString& sql)
{
    static const QRegularExpression argument(QStringLiteral("%\\d"));
    return argument.match(sql).hasMatch();
}
