#pragma once
// Stand-in for the property-type catalogue, which is not in this build yet: the options dialog purges
// a removed language from the types through the table until the catalogue's own update arrives.

#include <QString>

namespace pending {

// Drops one language's element from the name of every property type and category, marking published
// ones as changed and stamping them.
void PurgeTypeNames(const QString& code);

} // namespace pending
