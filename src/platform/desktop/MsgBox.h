#pragma once
// Message and input boxes go through one replaceable service, so tests can script the answers.

#include <QList>
#include <QString>
#include <optional>

class QWidget;

enum class MsgIcon { None, Information, Warning, Critical, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class MsgResult { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

// What a question's affirmative answer does. A question is taken to delete, overwrite, discard or
// restore unless its caller says it harms nothing, so a new question that forgets to say is safe:
// Enter gives the safe answer («Άκυρο» where the box has one, else «Όχι»). Esc gives it always.
enum class MsgKind { Destructive, Harmless };

struct MsgRequest
{
    QString text;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
    QString title;
    MsgKind kind = MsgKind::Destructive;
    // What Enter and Esc answer, as MsgBox reckons them from the buttons and the kind.
    MsgResult defaultAnswer = MsgResult::Ok;
    MsgResult escapeAnswer = MsgResult::Ok;
};

struct InputRequest
{
    QString prompt;
    QString title;
    QString defaultText;
};

class MessageService
{
public:
    virtual ~MessageService() = default;
    virtual MsgResult show(const MsgRequest& request) = 0;
    // std::nullopt when the user cancels.
    virtual std::optional<QString> input(const InputRequest& request) = 0;
    // Whether the messages go to a terminal, where no button is pressed.
    virtual bool atTerminal() const { return false; }
};

// Whether the messages now go to a terminal: a message that tells how to go on names a command's
// steps there, not a box's buttons.
bool MessagesAtTerminal();

// The program's title, used when a box names no caption of its own.
QString AppTitle();
void SetAppTitle(const QString& title);

MsgResult MsgBox(const QString& text, MsgIcon icon = MsgIcon::None, MsgButtons buttons = MsgButtons::Ok,
                 const QString& title = {}, MsgKind kind = MsgKind::Destructive);
// The answers a box of these buttons offers, in the order it shows them.
QList<MsgResult> OfferedAnswers(MsgButtons buttons);
// The answer that changes nothing: Cancel where the box has it, else No, else Abort, else Ok.
MsgResult SafeAnswer(MsgButtons buttons);
// What Enter answers: the safe answer, or the first button where the question harms nothing.
MsgResult DefaultAnswer(MsgButtons buttons, MsgKind kind);
std::optional<QString> InputBox(const QString& prompt, const QString& title = {}, const QString& defaultText = {});

// The text as a box shows it: a line break that only cut a long sentence to the old fixed box width
// becomes a blank, so the box wraps the paragraph by its own width; short lines, lines that end a
// sentence (unless the next goes on in small letters) or a heading, blank lines and list items keep
// their breaks.
QString ReflowMessageText(const QString& text);

// Installs a service (tests); nullptr restores the real one. Returns the previous one.
MessageService* SetMessageService(MessageService* service);
