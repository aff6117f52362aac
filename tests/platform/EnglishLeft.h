#pragma once
// Reads every text a window shows its user (labels, buttons, boxes' items, tabs, group titles, tool
// tips, actions, headers and cells, window titles) in each of its tab pages, and names the English
// words left in them. Qt's own dialogs are checked with it under a session that is not Greek.

#include "support/ShownText.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>

namespace EnglishLeft {

// Latin words that a Greek office program shows as they are.
inline const QSet<QString>& KeptEverywhere()
{
    static const QSet<QString> words = {QStringLiteral("PDF")};
    return words;
}

// The English words of one text: runs of two or more Latin letters, once the mnemonics, the place
// holders, the keys (the shortcut after a tab, "Ctrl+P"), the paths and the sizes written with their
// unit are taken out.
inline QStringList Words(const QString& text, const QSet<QString>& kept = {})
{
    QString t = text;
    t.remove(QRegularExpression(QStringLiteral("\\t.*$")));
    t.remove(QRegularExpression(QStringLiteral("\\b(?:Ctrl|Shift|Alt|Meta)\\+\\S+")));
    t.remove(QRegularExpression(QStringLiteral("(?:^|(?<=\\s))/\\S*")));
    t.remove(QRegularExpression(QStringLiteral("&(?=\\S)")));
    t.remove(QRegularExpression(QStringLiteral("%\\d")));
    t.remove(QRegularExpression(QStringLiteral("\\d+(?:[.,]\\d+)?\\s*(?:mm|pt|in|pc|DD|CC)\\b")));
    QStringList found;
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    for (auto it = word.globalMatch(t); it.hasNext();) {
        const QString w = it.next().captured();
        if (!KeptEverywhere().contains(w) && !kept.contains(w))
            found << w;
    }
    return found;
}

struct Walk
{
    // Texts that the user's files and folders make (names, paths) and not Qt: by the widget's
    // objectName, the columns of its cells that are left out (-1: all of its texts).
    QHash<QString, QList<int>> fileSystemTexts;
    // Names that stay Latin in the items of one combo box (paper sizes, units), by its objectName.
    QHash<QString, QSet<QString>> keptInCombo;
    // Latin words that the window shows of the user's data (the extensions of file names).
    QSet<QString> kept;

    // "where: text [words]" for every text left with English words, each once.
    QStringList operator()(QWidget* window)
    {
        QStringList left;
        QSet<QString> seen;
        const auto check = [&](const QObject* where, const QString& text, const QSet<QString>& keptHere = {}) {
            const QString shown = ShownText(text);
            const QStringList words = Words(shown, keptHere + kept);
            const QString entry = QStringLiteral("%1 %2: \"%3\" [%4]")
                                      .arg(QString::fromLatin1(where->metaObject()->className()), where->objectName(),
                                           shown, words.join(u' '));
            if (!words.isEmpty() && !seen.contains(entry)) {
                seen.insert(entry);
                left << entry;
            }
        };
        const auto visit = [&] {
            QList<QWidget*> widgets = window->findChildren<QWidget*>();
            widgets.prepend(window);
            QSet<QAction*> actions;
            for (QAction* a : window->findChildren<QAction*>())
                actions.insert(a);
            for (QWidget* w : widgets) {
                if (w != window && !w->isVisibleTo(window) && !qobject_cast<QMenu*>(w))
                    continue;
                for (QAction* a : w->actions())
                    actions.insert(a);
                if (w->isWindow() || qobject_cast<QToolBar*>(w))
                    check(w, w->windowTitle());
                check(w, w->toolTip());
                const QList<int> fileColumns = fileSystemTexts.value(w->objectName());
                if (fileColumns.contains(-1))
                    continue;
                if (auto* l = qobject_cast<QLabel*>(w))
                    check(w, l->text());
                else if (auto* b = qobject_cast<QAbstractButton*>(w))
                    check(w, b->text());
                else if (auto* g = qobject_cast<QGroupBox*>(w))
                    check(w, g->title());
                else if (auto* m = qobject_cast<QMenu*>(w))
                    check(w, m->title());
                else if (auto* e = qobject_cast<QLineEdit*>(w))
                    check(w, e->placeholderText());
                else if (auto* s = qobject_cast<QAbstractSpinBox*>(w))
                    check(w, s->text() + u' ' + s->specialValueText());
                if (auto* c = qobject_cast<QComboBox*>(w)) {
                    for (int i = 0; i < c->count(); ++i) {
                        check(w, c->itemText(i), keptInCombo.value(w->objectName()));
                        check(w, c->itemData(i, Qt::ToolTipRole).toString());
                    }
                }
                if (auto* t = qobject_cast<QTabBar*>(w)) {
                    for (int i = 0; i < t->count(); ++i) {
                        check(w, t->tabText(i));
                        check(w, t->tabToolTip(i));
                    }
                }
                if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model() && !qobject_cast<QHeaderView*>(w)) {
                    const QAbstractItemModel* model = v->model();
                    const auto* tree = qobject_cast<QTreeView*>(v);
                    for (int column = 0; column < model->columnCount(v->rootIndex()); ++column) {
                        if (tree && (tree->isColumnHidden(column) || tree->header()->isHidden()))
                            continue;
                        check(w, model->headerData(column, Qt::Horizontal).toString());
                    }
                    for (int row = 0; row < model->rowCount(v->rootIndex()); ++row) {
                        for (int column = 0; column < model->columnCount(v->rootIndex()); ++column) {
                            if (fileColumns.contains(column) || (tree && tree->isColumnHidden(column)))
                                continue;
                            const QModelIndex cell = model->index(row, column, v->rootIndex());
                            check(w, cell.data(Qt::DisplayRole).toString());
                            check(w, cell.data(Qt::ToolTipRole).toString());
                        }
                    }
                }
            }
            for (QAction* a : std::as_const(actions)) {
                if (!a->isVisible())
                    continue;
                check(a, a->text());
                check(a, a->toolTip());
                if (a->menu())
                    check(a->menu(), a->menu()->title());
            }
        };
        // Each page of every tab widget is seen in its turn.
        visit();
        for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
            const int current = tabs->currentIndex();
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                visit();
            }
            tabs->setCurrentIndex(current);
        }
        return left;
    }
};

} // namespace EnglishLeft
