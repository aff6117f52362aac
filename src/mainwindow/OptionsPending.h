#pragma once
// Stand-ins for the services of the subsystems the options dialog calls that are not in this build
// yet. Each goes when its subsystem arrives; the dialog's calls keep their names.

#include "core/mdlSettings.h"

#include <QLineEdit>
#include <QVariant>
#include <functional>

namespace pending {

// The folder picker; "" when cancelled.
extern std::function<QString(const QString& start)> GetFolder;

// The progress window.
inline void ShowProgress(const QString&, const QString&, int&, bool) {}
inline void UpdateProgress(int, const QString&) {}
inline void CloseProgress() {}

// Whole numbers only, which is all the dialog's two port boxes hold.
class NumericBox : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    QVariant Number() const { return text().toInt(); }
};

// Drops one language's element from the name of every property type and category, marking published
// ones as changed and stamping them.
void PurgeTypeNames(const QString& code);

} // namespace pending
