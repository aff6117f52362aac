#include "platform/StatementText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QFile>
#include <QSet>

#include <fcntl.h>
#include <unistd.h>

namespace statement {

Shape ShapeOf(QByteArrayView text)
{
    Shape s;
    int depth = 0;
    // The INSERT's table: 1 awaits INTO, 2 the table's first name, 3 a dot or the end, 4 the name
    // after the dot.
    int insertStep = 0;
    bool mainVerbSeen = false;   // past a WITH's tables, at the statement's own verb
    bool inResultList = false;   // between the first SELECT (or RETURNING) and its end
    bool resultListDone = false;
    scan(text, [&](Token kind, QByteArrayView token) {
        if (kind == Token::Blank || kind == Token::Comment)
            return;
        const qsizetype at = token.data() - text.data();
        if (!(kind == Token::Other && token == ";"))
            s.end = at + token.size();
        const QByteArray word = kind == Token::Word ? token.toByteArray().toUpper() : QByteArray();
        if (kind == Token::Other && token == "(")
            ++depth;
        else if (kind == Token::Other && token == ")")
            --depth;

        if (s.verb.isEmpty() && kind == Token::Word) {
            s.verb = word;
            s.definition = word == "CREATE" || word == "ALTER" || word == "DROP" || word == "COMMENT";
            if (word == "INSERT")
                insertStep = 1;
        } else if (insertStep > 0) {
            const bool name = kind == Token::Word || kind == Token::Name;
            if (insertStep == 1 && word == "INTO")
                insertStep = 2;
            else if (insertStep == 1 && kind == Token::Word)
                ;   // OR REPLACE, OR IGNORE
            else if ((insertStep == 2 || insertStep == 4) && name) {
                s.insertTable += token;
                insertStep = insertStep == 2 ? 3 : 0;
            } else if (insertStep == 3 && kind == Token::Other && token == ".") {
                s.insertTable += '.';
                insertStep = 4;
            } else {
                insertStep = 0;
            }
        }

        if (depth == 0 && kind == Token::Word && !mainVerbSeen) {
            static const QByteArrayList verbs{"SELECT", "INSERT", "UPDATE", "DELETE", "REPLACE", "VALUES"};
            if (verbs.contains(word)) {
                mainVerbSeen = true;
                s.write = word != "SELECT" && word != "VALUES";
            } else if (s.verb != "WITH") {
                mainVerbSeen = true;   // CREATE, PRAGMA, BEGIN…: none of the above
            }
        }
        if (depth == 0 && kind == Token::Word && word == "RETURNING")
            s.returning = true;

        if (inResultList && depth == 0 && kind == Token::Word
            && (word == "FROM" || word == "WHERE" || word == "GROUP" || word == "ORDER" || word == "LIMIT"
                || word == "UNION" || word == "EXCEPT" || word == "INTERSECT" || word == "WINDOW")) {
            inResultList = false;
            resultListDone = true;
        }
        if (inResultList && ((kind == Token::Word && word == "ROWID")
                             || (kind == Token::Name && token.toByteArray().toLower() == "\"rowid\"")))
            ++s.rowidShownTimes;
        if (!resultListDone && !inResultList && depth == 0 && (word == "SELECT" || word == "RETURNING"))
            inResultList = true;
    });
    s.rowidShown = s.rowidShownTimes > 0;
    if (s.insertTable.isEmpty() || s.verb != "INSERT")
        s.insertTable.clear();
    return s;
}

namespace {

struct Recorder
{
    QMutex mutex;
    QSet<QString> seen;
    int fd = -1;
    bool failed = false;
};

// Read once: a run that records nothing pays one test of a flag per statement.
const QString& recordPlace()
{
    static const QString place = qEnvironmentVariable("ORVALIS_STATEMENT_LOG");
    return place;
}

// A statement per line, its line breaks and backslashes escaped; F or S before it for the engine.
QByteArray recordLine(const QString& sql, bool server)
{
    QByteArray line = server ? "S " : "F ";
    for (const char ch : sql.toUtf8()) {
        if (ch == '\\')
            line += "\\\\";
        else if (ch == '\n')
            line += "\\n";
        else if (ch == '\r')
            line += "\\r";
        else
            line += ch;
    }
    line += '\n';
    return line;
}

} // namespace

void Record(const QString& sql, bool server)
{
    const QString& place = recordPlace();
    if (place.isEmpty())
        return;
    static Recorder recorder;
    QMutexLocker lock(&recorder.mutex);
    const QString key = QLatin1Char(server ? 'S' : 'F') + sql;
    if (recorder.failed || recorder.seen.contains(key))
        return;
    if (recorder.fd < 0) {
        QString file = place;
        // Every program of a test run writes a file of its own into a folder: no two append to one.
        if (QFileInfo(place).isDir()) {
            const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
            file = QDir(place).filePath(QStringLiteral("%1-%2.sql").arg(program.isEmpty() ? QStringLiteral("program") : program)
                                            .arg(::getpid()));
        }
        recorder.fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (recorder.fd < 0) {
            recorder.failed = true;
            return;
        }
    }
    recorder.seen.insert(key);
    const QByteArray line = recordLine(sql, server);
    // One write per statement: lines of another program appending to the same file stay whole.
    if (::write(recorder.fd, line.constData(), size_t(line.size())) != line.size())
        recorder.failed = true;
}

} // namespace statement
