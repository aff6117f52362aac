#pragma once
// The address details a label shows, read from the client's or partner agent's own row.

#include "adverts/LabelSheet.h"

#include <optional>

class LabelStore
{
public:
    enum : int { Client = 1 };

    // The label of a client (LabelType 1) or a partner agent (any other); nothing when the row is gone.
    static std::optional<LabelRow> Row(qint32 ID, int LabelType);
};
