#include "support/ScriptedMessages.h"
#include "platform/AppServices.h"

#include <QTest>

ScriptedMessages::ScriptedMessages()
{
    m_previous = SetMessageService(this);
}

ScriptedMessages::~ScriptedMessages()
{
    SetMessageService(m_previous);
}

MsgResult ScriptedMessages::show(const MsgRequest& request)
{
    m_shown << request;
    if (m_look)
        m_look(request);
    if (!m_answers.empty()) {
        const MsgResult r = m_answers.front();
        m_answers.pop_front();
        return r;
    }
    if (m_default)
        return *m_default;
    m_unexpected << request.text;
    QTest::qFail(qPrintable(QStringLiteral("unexpected message box: ") + request.text), __FILE__, __LINE__);
    return request.escapeAnswer;
}

std::optional<QString> ScriptedMessages::input(const InputRequest& request)
{
    m_asked << request;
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
    m_shown.clear();
    m_asked.clear();
    m_unexpected.clear();
    m_answers.clear();
    m_inputs.clear();
}

ScopedAppExit::ScopedAppExit()
{
    SetAppExitHandler([this](int code) {
        ++m_calls;
        throw AppExitCalled{code};
    });
}

ScopedAppExit::~ScopedAppExit()
{
    SetAppExitHandler({});
}
