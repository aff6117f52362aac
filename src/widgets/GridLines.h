#pragma once
// The grid lines of a list: a thin line under each row and between its columns, drawn by the list's
// item delegate. The Gridlines option switches them for every open list at once.

class QAbstractItemView;

void ShowGridLines(QAbstractItemView* view, bool on);
bool GridLinesShown(const QAbstractItemView* view);
