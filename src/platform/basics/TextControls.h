#pragma once
// The characters of a text that a reader does not see: the control characters, and the controls
// that set the direction of what follows them (marks, embeddings, overrides, isolates). A text from
// outside may hold them to turn what is shown after it round, or to pass for a name that is none.

#include <QString>

// U+200E, U+200F, U+061C, U+202A–U+202E, U+2066–U+2069.
bool IsDirectionControl(char32_t c);
// `text` without the blanks (the letters drawn blank, U+3164, U+FFA0, U+115F, U+1160 and U+2800,
// among them) and direction controls at its two ends.
QString TrimmedOfDirection(const QString& text);
// Whether `text` holds characters but none a reader sees: blanks, direction controls, control and
// other format characters only.
bool ShowsNothing(const QString& text);
// `text` as a sentence may quote it: each control character written as "\x1B", each direction
// control as "\u202E"; the rest as it is.
QString EscapedControls(const QString& text);
