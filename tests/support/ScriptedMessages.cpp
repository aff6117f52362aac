/*
 * Stands in for the program's message boxes and its exit while a test runs. Constructing the
 * message object installs it as the message service, and each box then passes through show, which
 * records the request, runs the test's callback and picks an answer. A pending key comes first,
 * then the queue, then the standing default; with none of them the test fails and the box gets its
 * escape answer. Input boxes have a queue of their own, and the exit handler turns an exit into an
 * exception.
 */
#include "support/ScriptedMessages.h"
#include "platform/desktop/AppServices.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <utility>

ScriptedMessages::ScriptedMessages()
{
    // The service replaced here is put back by the destructor, so nested objects must end in the
    // reverse order of their making.
    m_previous = SetMessageService(this);
}

ScriptedMessages::~ScriptedMessages()
{
    SetMessageService(m_previous);
}

namespace {

// The box the program shows, answered by a key or its close box.
MsgResult answerRealBox(const MsgRequest& request, ScriptedMessages::BoxKey key, bool& closed)
{
    closed = false;
    // Queued before the box opens, since MsgBox below returns only once it is closed: the timer
    // fires inside the box's own event loop.
    QTimer::singleShot(0, [key, &closed] {
        QMessageBox* box = nullptr;
        if (!QTest::qWaitFor([&box] { return (box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())); }, 5000))
            return;
        (void)QTest::qWaitForWindowActive(box);
        switch (key) {
        case ScriptedMessages::BoxKey::Enter: QTest::keyClick(box, Qt::Key_Return); break;
        case ScriptedMessages::BoxKey::Escape: QTest::keyClick(box, Qt::Key_Escape); break;
        case ScriptedMessages::BoxKey::CloseBox: box->close(); break;
        }
        closed = QTest::qWaitFor([box] { return !box->isVisible(); }, 2000);
        // Ends a box the key left open, so that MsgBox returns and the caller can report the
        // failure instead of hanging.
        if (!closed)
            box->done(-1);
    });
    // The program's own service for the one box; the same request, as MsgBox makes each.
    MessageService* script = SetMessageService(nullptr);
    const MsgResult answer = MsgBox(request.text, request.icon, request.buttons, request.title, request.kind);
    SetMessageService(script);
    return answer;
}

QString answerName(MsgResult answer)
{
    switch (answer) {
    case MsgResult::Ok: return QStringLiteral("Ok");
    case MsgResult::Cancel: return QStringLiteral("Cancel");
    case MsgResult::Yes: return QStringLiteral("Yes");
    case MsgResult::No: return QStringLiteral("No");
    case MsgResult::Retry: return QStringLiteral("Retry");
    case MsgResult::Abort: return QStringLiteral("Abort");
    case MsgResult::Ignore: return QStringLiteral("Ignore");
    }
    return QString::number(int(answer));
}

} // namespace

MsgResult ScriptedMessages::show(const MsgRequest& request)
{
    // Recorded before the callback runs, so the callback finds this box in shown() while answers()
    // is still one shorter.
    m_shown << request;
    if (m_look)
        m_look(request);
    const MsgResult answer = answerTo(request);
    m_answered << answer;
    return answer;
}

MsgResult ScriptedMessages::answerTo(const MsgRequest& request)
{
    // The exchange empties m_key, so a key serves one box and the queued answers wait for the
    // later ones.
    if (const std::optional<BoxKey> key = std::exchange(m_key, std::nullopt)) {
        bool closed = false;
        const MsgResult answer = answerRealBox(request, *key, closed);
        if (!closed) {
            m_unexpected << request.text;
            QTest::qFail(qPrintable(QStringLiteral("the key left the box open: ") + request.text), __FILE__, __LINE__);
        }
        return answer;
    }
    // A person can only press a button the box shows: an answer it does not offer would let the
    // test see a path no user can take.
    const auto offered = [&](MsgResult answer) {
        if (OfferedAnswers(request.buttons).contains(answer))
            return true;
        m_unexpected << request.text;
        QTest::qFail(qPrintable(QStringLiteral("the box does not offer the scripted answer %1: %2")
                                    .arg(answerName(answer), request.text)),
                     __FILE__, __LINE__);
        return false;
    };
    if (!m_answers.empty()) {
        const MsgResult r = m_answers.front();
        // Taken off even when the box does not offer it: a Yes queued for a box of OK alone fails
        // the test, and the next box gets the next answer.
        m_answers.pop_front();
        return offered(r) ? r : request.escapeAnswer;
    }
    if (m_default) {
        // A box of OK alone asks nothing: the one answer to every question takes its only button.
        if (request.buttons == MsgButtons::Ok)
            return MsgResult::Ok;
        return offered(*m_default) ? *m_default : request.escapeAnswer;
    }
    m_unexpected << request.text;
    QTest::qFail(qPrintable(QStringLiteral("unexpected message box: ") + request.text), __FILE__, __LINE__);
    return request.escapeAnswer;
}

std::optional<QString> ScriptedMessages::input(const InputRequest& request)
{
    m_asked << request;
    // A queued nullopt is an answer like any other; only an empty queue fails the test.
    if (!m_inputs.empty()) {
        auto r = m_inputs.front();
        m_inputs.pop_front();
        return r;
    }
    m_unexpected << request.prompt;
    QTest::qFail(qPrintable(QStringLiteral("unexpected input box: ") + request.prompt), __FILE__, __LINE__);
    return std::nullopt;
}

QStringList ScriptedMessages::texts() const
{
    QStringList t;
    for (const auto& m : m_shown)
        t << m.text;
    return t;
}

void ScriptedMessages::clear()
{
    // The default answer, the callback and a pending key outlast this; only records and queues are
    // emptied.
    m_shown.clear();
    m_answered.clear();
    m_asked.clear();
    m_unexpected.clear();
    m_answers.clear();
    m_inputs.clear();
}

ScopedAppExit::ScopedAppExit()
{
    SetAppExitHandler([this](int code) {
        // Counted before the throw, which leaves the handler at once.
        ++m_calls;
        throw AppExitCalled{code};
    });
}

ScopedAppExit::~ScopedAppExit()
{
    SetAppExitHandler({});
}
