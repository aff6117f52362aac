#pragma once
// The address details a label shows, read from the client's or partner agent's own row.

#include "adverts/LabelSheet.h"
#include "core/ChangeKinds.h"

#include <optional>

class LabelStore
{
public:
    // The label of a client or a partner agent (any other kind); nothing when the row is gone.
    static std::optional<LabelRow> Row(qint32 ID, ObjectKind LabelType);
};
