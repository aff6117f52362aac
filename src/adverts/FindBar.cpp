/*
 * Searches a text document from a small bar and wraps round its end once. The buttons and the
 * Enter key both run FindNext, which starts from the document's own cursor and leaves the match
 * selected there, so repeated calls walk through the matches. The bar does not own a search
 * position, and the document must outlive it.
 */
#include "adverts/FindBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

FindBar::FindBar(QTextEdit* document, QWidget* parent) : QWidget(parent), m_document(document)
{
    setObjectName(u"FindBar"_s);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(new QLabel(u"Εύρεση:"_s, this));
    txtFind = new QLineEdit(this);
    txtFind->setObjectName(u"txtFind"_s);
    layout->addWidget(txtFind, 1);
    const auto button = [&](const QString& name, const QString& text, bool backward) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        // backward is captured by value because the helper's parameter is gone by the time the
        // button is clicked.
        connect(b, &QToolButton::clicked, this, [this, backward] { FindNext(backward); });
        layout->addWidget(b);
    };
    button(u"cmdPrev"_s, u"Προηγούμενο"_s, true);
    button(u"cmdNext"_s, u"Επόμενο"_s, false);
    lblResult = new QLabel(this);
    lblResult->setObjectName(u"lblResult"_s);
    layout->addWidget(lblResult);
    auto* close = new QToolButton(this);
    close->setObjectName(u"cmdClose"_s);
    close->setText(u"✕"_s);
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &QWidget::hide);
    layout->addWidget(close);
    // A new search text makes the last "not found" message stale, so typing clears it.
    connect(txtFind, &QLineEdit::textChanged, lblResult, &QLabel::clear);
    hide();
}

void FindBar::Open()
{
    const QString selected = m_document->textCursor().selectedText();
    // A selection across paragraphs is not taken over, as the one-line box could not hold it as it
    // stands; the previous search text stays.
    if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator))
        txtFind->setText(selected);
    show();
    txtFind->setFocus();
    txtFind->selectAll();
}

bool FindBar::FindNext(bool backward)
{
    const QString what = txtFind->text();
    // An empty search text gives false without a message.
    if (what.isEmpty())
        return false;
    const QTextDocument::FindFlags flags = backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    bool found = m_document->find(what, flags);
    if (!found) {
        // Round the end of the document once.
        const QTextCursor kept = m_document->textCursor();
        QTextCursor edge(m_document->document());
        edge.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
        m_document->setTextCursor(edge);
        found = m_document->find(what, flags);
        // The try from the edge moved the cursor, so a failed search puts back the user's position
        // and selection.
        if (!found)
            m_document->setTextCursor(kept);
    }
    lblResult->setText(found ? QString() : u"Δεν βρέθηκε."_s);
    return found;
}

void FindBar::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        FindNext(event->modifiers() & Qt::ShiftModifier);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        hide();
        // Without this the keyboard focus would not go back to the text when the bar disappears.
        m_document->setFocus();
        return;
    }
    QWidget::keyPressEvent(event);
}
