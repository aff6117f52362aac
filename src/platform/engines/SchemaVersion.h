#pragma once
// The schema version this release writes, in Orvalis's databases and in the appointments file
// Brinomel reads beside them: a file of a higher one was brought there by a newer release, which
// neither program may read as its own. Raised when the schema changes (core/Schema.h).

constexpr int SchemaVersion = 8;
