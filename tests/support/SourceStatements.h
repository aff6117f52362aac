#pragma once
// The statement texts written in the program's source, as the compiler joins them: what the
// statement census compiles on both engines and the value test runs on both.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

struct Literal
{
    QString text;
    bool piece = false;   // joined at run time to more (a + before or after it)
};

// The string literals of a C++ source, adjacent ones joined as the compiler joins them, escapes
// read; comments and character literals passed over.
QList<Literal> LiteralsOf(const QString& code);

// The literal starts as a statement does.
bool IsStatement(const QString& text);

struct SourceStatements
{
    QHash<QString, QString> statements;   // whole texts -> the file (relative to the tree) first found in
    QSet<QString> pieces;                 // joined at run time to more: only a run sees them whole
};

// Every statement literal of the .cpp and .h files below tree; raises std::runtime_error on a
// file it can not read.
SourceStatements ReadSourceStatements(const QString& tree);

// A statement whose text the code fills in as it runs (QString::arg's %1).
bool FilledAsItRuns(const QString& sql);

// Statements of one engine's own: its catalogue, its functions, its locks. Each names what the
// other engine has no word for.
struct OneEngine
{
    const char* marker;
    bool server;
    const char* reason;
};

// The engine the statement belongs to alone, or null when both take it.
const OneEngine* OneEngineOf(const QString& sql);
