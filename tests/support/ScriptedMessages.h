#pragma once
// A message service for tests: records every box and answers from a queue. A box the test did not
// expect fails the test with its text, and so does an answer the box does not offer.

#include "platform/desktop/MsgBox.h"
#include <QList>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

class ScriptedMessages final : public MessageService
{
public:
    ScriptedMessages();
    ~ScriptedMessages() override;

    // Answers for the next boxes, in order.
    void expect(MsgResult answer) { m_answers.push_back(answer); }
    void expectInput(std::optional<QString> answer) { m_inputs.push_back(std::move(answer)); }
    // When set, any question without a queued answer gets this one instead of failing the test (a
    // box of OK alone gets its OK).
    void answerAllWith(std::optional<MsgResult> answer) { m_default = answer; }
    // Runs as each box shows, so a test can look at the windows while the user reads it.
    void onShow(std::function<void(const MsgRequest&)> look) { m_look = std::move(look); }
    // How a person answers a box without its buttons: Enter, Esc, or the close box of its frame.
    enum class BoxKey { Enter, Escape, CloseBox };
    // The next box is shown as the program shows it, and answered so: its answer is what the box gives.
    // A box the key does not close fails the test.
    void answerNextByKey(BoxKey key) { m_key = key; }

    MsgResult show(const MsgRequest& request) override;
    std::optional<QString> input(const InputRequest& request) override;

    const QList<MsgRequest>& shown() const { return m_shown; }
    // What each box shown answered, in order.
    const QList<MsgResult>& answers() const { return m_answered; }
    const QList<InputRequest>& inputs() const { return m_asked; }
    QStringList texts() const;
    QString lastText() const { return m_shown.isEmpty() ? QString() : m_shown.last().text; }
    int count() const { return int(m_shown.size()); }
    bool unexpected() const { return !m_unexpected.isEmpty(); }
    QStringList unexpectedTexts() const { return m_unexpected; }
    int pending() const { return int(m_answers.size() + m_inputs.size()); }
    void clear();

private:
    MsgResult answerTo(const MsgRequest& request);

    MessageService* m_previous = nullptr;
    std::deque<MsgResult> m_answers;
    std::deque<std::optional<QString>> m_inputs;
    std::optional<MsgResult> m_default;
    std::function<void(const MsgRequest&)> m_look;
    std::optional<BoxKey> m_key;
    QList<MsgRequest> m_shown;
    QList<MsgResult> m_answered;
    QList<InputRequest> m_asked;
    QStringList m_unexpected;
};

// Makes AppExit throw this in tests, so the code after it does not run and the test can see the end.
struct AppExitCalled
{
    int code;
};

class ScopedAppExit
{
public:
    ScopedAppExit();
    ~ScopedAppExit();
    int calls() const { return m_calls; }

private:
    int m_calls = 0;
};
