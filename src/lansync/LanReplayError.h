#pragma once
// The failure of one journal row of the laptop's replay, which the replay and its photo staging
// both raise.

#include "core/ChangeKinds.h"

#include <QString>
#include <stdexcept>

// A journal row that could not be replayed. The office transaction of that row was rolled back and
// the journal is whole; `reason` says what went wrong in the user's words.
class LanReplayError : public std::runtime_error
{
public:
    LanReplayError(ObjectKind kind, const QString& uid, const QString& reason)
        : std::runtime_error(reason.toStdString()), m_kind(kind), m_uid(uid), m_reason(reason) {}
    ObjectKind kind() const { return m_kind; }
    QString uid() const { return m_uid; }
    QString reason() const { return m_reason; }

private:
    ObjectKind m_kind;
    QString m_uid;
    QString m_reason;
};
