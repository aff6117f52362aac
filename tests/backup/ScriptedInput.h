#pragma once
// The answers a test gives the command line's questions, one line each, in order.

#include "backup/RestoreCommand.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>

struct ScriptedInput : RestoreInput
{
    std::deque<QString> lines;
    QStringList prompts;   // as asked
    bool terminal = true;  // as a terminal's input, or a pipe's
    bool atTerminal() const override { return terminal; }
    std::optional<QString> line(const QString& prompt, bool) override
    {
        prompts << prompt;
        if (lines.empty())
            return std::nullopt;
        QString l = lines.front();
        lines.pop_front();
        return l;
    }
};

