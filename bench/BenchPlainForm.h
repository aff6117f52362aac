/*
 * Works in two phases that share m_selects, m_root and m_shown. Learn runs the editor's opening
 * under an SQLite trace that collects the queries, then walks the live widget tree into a tree of
 * Node values, so nothing here points at the editor afterwards. Open replays both halves: it steps
 * the collected queries and turns the nodes into fresh widgets through build and make, which call
 * each other for nested containers. Learn has to come first. Open changes none of that state, so
 * it can be repeated and timed.
 */
#pragma once
// The floor of an editor's opening, learnt from one opening of the editor itself: the SELECTs that
// opening ran (on the main and user files), stepped again on the program's connection with every
// column read as text; and a plain form of the same widgets, each made as the nearest Qt class it
// derives from (a container as a plain widget with a box layout; sizes and hidden state as the
// editor's, a list box as editable and as wide),
// filled with the texts, dates, ticks, list entries and view rows the editor showed, its buttons given
// the editor's icons (each made once, as a plain form would), and shown when the editor was.

#include "BenchFloor.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <functional>
#include <map>
#include <memory>
#include <sqlite3.h>

class PlainForm
{
public:
    // Learns from an editor that open returns opened (and still alive); the caller closes it.
    void Learn(const std::function<QWidget*()>& open)
    {
        // The trace appends, so a second Learn would otherwise add its queries to those of the
        // first.
        m_selects.clear();
        sqlite3_trace_v2(dbMain->handle(), SQLITE_TRACE_STMT, &PlainForm::traced, this);
        QWidget* editor = open();
        // The trace ends before the widgets are read, so a query that reading a model might run is
        // not counted as part of the opening. It also drops the pointer to this object from the
        // connection.
        sqlite3_trace_v2(dbMain->handle(), 0, nullptr, nullptr);
        m_root = learn(editor);
        m_shown = editor->isVisible();
    }

    // The floor: the SELECTs stepped, the plain form made, filled, shown and closed.
    void Open() const
    {
        for (const QString& sql : m_selects)
            StepQuery(sql, {});
        // The form is on the stack and owns the widgets build puts in it, so destroying them is
        // part of what Open costs.
        QDialog form;
        // The editor's own node stands for the dialog itself: only its children are made.
        build(m_root, &form);
        if (m_shown)
            form.show();
        form.close();
    }

    int Selects() const { return int(m_selects.size()); }
    // Counts the root too. An editor holding a label and a container with two line edits gives 1 +
    // 1 + (1 + 2) = 5.
    int Widgets() const { return count(m_root); }

private:
    enum Kind { Container, Label, Line, Combo, Check, Radio, Push, Tool, Date, Spin, DoubleSpin, Plain, Rich, View, Tabs, Progress };

    // A widget's state copied by value. Beyond kind, hidden and the two sizes, which fields are
    // filled depends on the kind; spin boxes keep their number in text.
    struct Node
    {
        Kind kind = Container;
        QString text;
        QStringList items;
        QList<QStringList> rows;
        bool checked = false, hidden = false, editable = false;
        QDate date;
        QSize minimum, maximum;
        QIcon icon;
        // The combo box's size adjust policy, held as an int and cast back in make, and its
        // minimum contents length.
        int adjust = 0, contents = 0;
        QList<Node> children;
    };

    // SQLite calls this as each statement starts, with the object given to sqlite3_trace_v2 as
    // self. A query run three times is recorded three times, and so stepped three times by Open.
    static int traced(unsigned, void* self, void* statement, void*)
    {
        auto* st = static_cast<sqlite3_stmt*>(statement);
        if (!sqlite3_stmt_readonly(st))
            return 0;
        // The bound values are written into the text, which is why Open can step it with no
        // parameters. SQLite allocates the string, hence sqlite3_free once it is copied; a null
        // result becomes an empty text, which matches neither prefix.
        char* sql = sqlite3_expanded_sql(st);
        const QString text = QString::fromUtf8(sql).trimmed();
        sqlite3_free(sql);
        if (text.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive) || text.startsWith(QLatin1String("WITH"), Qt::CaseInsensitive))
            static_cast<PlainForm*>(self)->m_selects << text;
        return 0;
    }

    // The nearest Qt class of the widget's own that the plain form makes; a container otherwise.
    static Kind kindOf(const QWidget* w)
    {
        static const std::map<QByteArray, Kind> kinds = {
            {"QLabel", Label},       {"QLineEdit", Line},       {"QComboBox", Combo},       {"QCheckBox", Check},
            {"QRadioButton", Radio}, {"QPushButton", Push},     {"QToolButton", Tool},      {"QDateEdit", Date},
            {"QDateTimeEdit", Date}, {"QSpinBox", Spin},        {"QDoubleSpinBox", DoubleSpin},
            {"QPlainTextEdit", Plain}, {"QTextEdit", Rich},     {"QAbstractItemView", View}, {"QTabBar", Tabs},
            {"QProgressBar", Progress}};
        // Goes from the widget's own class up to its bases, so the most derived match wins: a
        // QDateEdit stops at its own entry before reaching QDateTimeEdit, and a QTableWidget
        // climbs to QAbstractItemView and becomes a View. The match also makes the static casts in
        // learn valid.
        for (const QMetaObject* mo = w->metaObject(); mo; mo = mo->superClass()) {
            const auto it = kinds.find(QByteArray(mo->className()));
            if (it != kinds.end())
                return it->second;
        }
        return Container;
    }

    static Node learn(const QWidget* w)
    {
        Node node;
        node.kind = kindOf(w);
        // The widget's own hidden flag, not its visibility: a child of an unshown parent can be
        // invisible without being hidden.
        node.hidden = w->isHidden();
        node.minimum = w->minimumSize();
        node.maximum = w->maximumSize();
        switch (node.kind) {
        // Only containers are descended into. The inner parts of other kinds, such as a spin box's
        // line edit, come with the new widget and would be made twice. Child windows are skipped,
        // as they take no place in the form.
        case Container:
            for (const QObject* child : w->children())
                if (const auto* cw = qobject_cast<const QWidget*>(child); cw && !cw->isWindow())
                    node.children << learn(cw);
            break;
        case Label: node.text = static_cast<const QLabel*>(w)->text(); break;
        case Line: node.text = static_cast<const QLineEdit*>(w)->text(); break;
        case Combo: {
            const auto* combo = static_cast<const QComboBox*>(w);
            for (int i = 0; i < combo->count(); ++i)
                node.items << combo->itemText(i);
            node.text = combo->currentText();
            node.editable = combo->isEditable();
            node.adjust = combo->sizeAdjustPolicy();
            node.contents = combo->minimumContentsLength();
            break;
        }
        case Check:
        case Radio:
        case Push:
        case Tool:
            node.text = static_cast<const QAbstractButton*>(w)->text();
            node.checked = static_cast<const QAbstractButton*>(w)->isChecked();
            node.icon = static_cast<const QAbstractButton*>(w)->icon();
            break;
        case Date: node.date = static_cast<const QDateTimeEdit*>(w)->date(); break;
        case Spin: node.text = QString::number(static_cast<const QSpinBox*>(w)->value()); break;
        case DoubleSpin: node.text = QString::number(static_cast<const QDoubleSpinBox*>(w)->value()); break;
        case Plain: node.text = static_cast<const QPlainTextEdit*>(w)->toPlainText(); break;
        case Rich: node.text = static_cast<const QTextEdit*>(w)->toPlainText(); break;
        case View:
            // Reads the display text of the top-level rows, every column; a view without a model
            // leaves no rows.
            if (const QAbstractItemModel* model = static_cast<const QAbstractItemView*>(w)->model())
                for (int r = 0; r < model->rowCount(); ++r) {
                    QStringList cells;
                    for (int c = 0; c < model->columnCount(); ++c)
                        cells << model->index(r, c).data().toString();
                    node.rows << cells;
                }
            break;
        case Tabs: {
            const auto* tabs = static_cast<const QTabBar*>(w);
            for (int i = 0; i < tabs->count(); ++i)
                node.items << tabs->tabText(i);
            break;
        }
        case Progress: break;
        }
        return node;
    }

    static int count(const Node& node)
    {
        int n = 1;
        for (const Node& child : node.children)
            n += count(child);
        return n;
    }

    // Returns a widget without a parent; build hands it over by adding it to a layout.
    static QWidget* make(const Node& node)
    {
        switch (node.kind) {
        case Container: break;
        case Label: return new QLabel(node.text);
        case Line: return new QLineEdit(node.text);
        case Combo: {
            auto* combo = new QComboBox;
            combo->setEditable(node.editable);
            combo->setSizeAdjustPolicy(QComboBox::SizeAdjustPolicy(node.adjust));
            combo->setMinimumContentsLength(node.contents);
            combo->addItems(node.items);
            // Comes after the list is filled, since a box that is not editable can only select an
            // existing entry. With entries A, B, B and the text B, the first B is selected.
            combo->setCurrentText(node.text);
            return combo;
        }
        case Check: {
            auto* box = new QCheckBox(node.text);
            box->setChecked(node.checked);
            return box;
        }
        case Radio: {
            auto* button = new QRadioButton(node.text);
            button->setChecked(node.checked);
            return button;
        }
        case Push: return new QPushButton(node.icon, node.text);
        case Tool: {
            auto* button = new QToolButton;
            button->setText(node.text);
            button->setIcon(node.icon);
            return button;
        }
        case Date: return new QDateEdit(node.date);
        case Spin: {
            auto* spin = new QSpinBox;
            spin->setValue(node.text.toInt());
            return spin;
        }
        case DoubleSpin: {
            auto* spin = new QDoubleSpinBox;
            spin->setValue(node.text.toDouble());
            return spin;
        }
        case Plain: return new QPlainTextEdit(node.text);
        case Rich: {
            auto* edit = new QTextEdit;
            edit->setPlainText(node.text);
            return edit;
        }
        case View: {
            auto* view = new QTreeView;
            // Parented to the view because setModel does not take ownership. The model is filled
            // before it is set, so the view does not follow each insertion.
            auto* model = new QStandardItemModel(view);
            for (const QStringList& cells : node.rows) {
                QList<QStandardItem*> row;
                for (const QString& cell : cells)
                    row << new QStandardItem(cell);
                model->appendRow(row);
            }
            view->setModel(model);
            return view;
        }
        case Tabs: {
            auto* tabs = new QTabBar;
            for (const QString& text : node.items)
                tabs->addTab(text);
            return tabs;
        }
        case Progress: return new QProgressBar;
        }
        // Containers arrive here, and build fills them in turn, to whatever depth the editor had.
        auto* box = new QWidget;
        build(node, box);
        return box;
    }

    static void build(const Node& node, QWidget* into)
    {
        // Installs itself on the widget, which must not have a layout yet; addWidget then makes
        // each child the widget's own.
        auto* layout = new QVBoxLayout(into);
        for (const Node& child : node.children) {
            QWidget* w = make(child);
            w->setMinimumSize(child.minimum);
            w->setMaximumSize(child.maximum);
            layout->addWidget(w);
            // An explicitly hidden child stays hidden when the form is shown, and the layout gives
            // it no room.
            if (child.hidden)
                w->hide();
        }
    }

    QStringList m_selects;
    Node m_root;
    bool m_shown = false;
};
