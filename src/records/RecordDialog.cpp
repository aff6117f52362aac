#include "records/RecordDialog.h"
#include "core/DialogInput.h"
#include "platform/AppServices.h"
#include "platform/MsgBox.h"
#include "platform/WindowRegistry.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

void OpenWebAddress(const QString& address)
{
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    const QString t = address.trimmed();
    const auto m = scheme.match(t);
    const QString s = m.hasMatch() ? m.captured(1).toLower() : QString();
    // "www.site.gr:8080" has no scheme: a port after a dotted name is not one.
    const bool hasScheme = m.hasMatch() && !s.contains(u'.');
    if (hasScheme && s != QLatin1String("http") && s != QLatin1String("https")) {
        MsgBox(QStringLiteral("Η διεύθυνση \"") + t + QStringLiteral("\" δεν είναι διεύθυνση ιστοσελίδας (http ή https)."),
               MsgIcon::Warning);
        return;
    }
    ShellOpen(hasScheme ? t : QStringLiteral("http://") + t);
}

void OpenMailAddress(const QString& address)
{
    ShellOpen(QStringLiteral("mailto:") + address.trimmed());
}

RecordDialog::RecordDialog(const QString& name, QWidget* parent) : QDialog(parent)
{
    setObjectName(name);
    WindowRegistry::Register(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    EscapeKeepsOpen(this);
}

namespace RecordForm {

QLineEdit* Box(QWidget* parent, const char* name, int max)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    LimitTyping(e, max);
    return e;
}

QComboBox* Combo(QWidget* parent, const char* name, int max)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    if (max > 0)
        LimitTyping(c->lineEdit(), max);
    return c;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text, const QString& tip)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(tip);
    b->setAutoDefault(false);
    return b;
}

QLabel* Caption(const QString& text, bool required)
{
    auto* l = new QLabel(text);
    l->setObjectName(QStringLiteral("Label1"));
    if (required) {
        // A palette, not a style sheet, which would give each caption a style of its own to polish.
        QPalette palette = l->palette();
        palette.setColor(QPalette::WindowText, Qt::blue);
        l->setPalette(palette);
    }
    return l;
}

void AddIntro(QBoxLayout* layout, const char* name, const QString& text)
{
    auto* info = new QLabel(text);
    info->setObjectName(QString::fromLatin1(name));
    info->setWordWrap(true);
    layout->addWidget(info);
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    layout->addWidget(rule);
}

void AddButtonRow(QFormLayout* form, const QString& caption, QLineEdit* box, QPushButton* button)
{
    auto* row = new QHBoxLayout;
    row->addWidget(box, 1);
    // The button holds one sign: kept to its size, it leaves the box the room for the address.
    button->setFixedWidth(std::max(button->sizeHint().height(), button->fontMetrics().horizontalAdvance(button->text()) + 16));
    row->addWidget(button);
    form->addRow(Caption(caption), row);
}

QPlainTextEdit* AddNotesTab(QTabWidget* tabs, QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    auto* notes = new QPlainTextEdit(page);
    notes->setObjectName(QStringLiteral("txtNotes"));
    layout->addWidget(notes);
    tabs->addTab(page, QStringLiteral("Σημειώσεις"));
    return notes;
}

QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* b : buttons)
        row->addWidget(b);
    return row;
}

bool RequireFilled(std::initializer_list<QString> values, const QString& warning)
{
    for (const QString& v : values)
        if (v.trimmed().isEmpty()) {
            MsgBox(warning, MsgIcon::Warning);
            return false;
        }
    return true;
}

}
