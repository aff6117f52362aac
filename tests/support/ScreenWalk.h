#pragma once
// What a person sees of a window: its picture, written where it can be looked at, and the faults a
// look would find in it (a text cut by its control, a column too narrow for its cells, a control
// reaching out of its parent or lying over its neighbour, a window larger than a 1366 x 768 screen).

#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

namespace ScreenWalk {

// The smallest screen the program is made for.
inline constexpr QSize Screen{1366, 768};

// The folder of the pictures: ORVALIS_SHOTS when set, else one in the build's temporary folder; a
// folder of its own for each session language, since the walk runs under more than one.
QString Folder();

struct Look
{
    // Cells that the design elides in a narrow column ("view objectName:column").
    QSet<QString> elidedColumns;
};

// Writes <name>.png of the window (a top-level window or an area of one) and names each fault found,
// with the control's place in the window ("frmClient_Edit/fraData/txtCity: ...").
QStringList Shoot(QWidget* window, const QString& name, const Look& look = {});

// Each caption, check box and input text of the window (its hidden pages and disabled controls aside)
// that reads below 4.5 : 1 on what is drawn behind it, and each item of its lists, trees and tables in
// sight, in the colours its model gives it on its own ground or the view's. A text whose colours the
// design fixes (marked kFixedColours, itself or a panel it lies on; an item marked by kFixedColoursRole)
// is no fault: it goes to `fixed`, reported apart.
QStringList Contrast(QWidget* window, QStringList* fixed = nullptr);

// Each input control, button, list, tree and table of the window (its hidden pages aside) that a
// screen reader could not name: a box with neither a name nor a caption leading to it, a button that
// shows only a sign, a list without a name (a reader does not take a list's name from a caption); and
// each box whose name is not what the captions beside it say (its own on its left or above it, a
// range's "από"/"έως" after its group's caption, a unit after it).
QStringList Unnamed(QWidget* window);

// Says every fault on a line of its own, since QTest would cut a long message short, and returns
// the line that sums them up.
QByteArray Report(const QString& name, const QStringList& faults);

} // namespace ScreenWalk

// Writes the window's picture and fails the test on each fault a person would see in it.
#define SCREEN_LOOK(window, name, ...)                                                                  \
    do {                                                                                                \
        const QStringList screenFaults = ScreenWalk::Shoot(window, name, ##__VA_ARGS__);                \
        QVERIFY2(screenFaults.isEmpty(), ScreenWalk::Report(name, screenFaults).constData());           \
    } while (false)

// Fails the test on each control of the window a screen reader could not name.
#define NAMES_LOOK(window, name)                                                                        \
    do {                                                                                                \
        const QStringList unnamed = ScreenWalk::Unnamed(window);                                        \
        QVERIFY2(unnamed.isEmpty(), ScreenWalk::Report(name, unnamed).constData());                     \
    } while (false)
