#pragma once
// The answers a test gives the command line's questions, one line each, in order.

#include "backup/RestoreCommand.h"

#include <QString>
#include <deque>
#include <optional>

struct ScriptedInput : RestoreInput
{
    std::deque<QString> lines;
    std::optional<QString> line(const QString&, bool) override
    {
        if (lines.empty())
            return std::nullopt;
        QString l = lines.front();
        lines.pop_front();
        return l;
    }
};

