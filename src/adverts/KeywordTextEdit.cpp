/*
 * Makes a keyword behave as one unit in a plain text box. After a key or mouse release the caret's
 * keyword is selected whole; before a key press is handled, Backspace or Delete at a keyword's
 * edge selects it, so that the box's own handling removes all of it. Both ways rely on the free
 * KeyWordOver to find the token.
 */
#include "adverts/KeywordTextEdit.h"
#include "adverts/AdvertKeywords.h"

#include <QKeyEvent>

QString KeywordTextEdit::KeyWordOver(qsizetype& StartPos) const
{
    const QTextCursor cursor = textCursor();
    return ::KeyWordOver(toPlainText(), cursor.selectionStart(), cursor.hasSelection(), StartPos);
}

void KeywordTextEdit::keyPressEvent(QKeyEvent* event)
{
    keyPressed(event->key());
    QPlainTextEdit::keyPressEvent(event);
}

void KeywordTextEdit::keyReleaseEvent(QKeyEvent* event)
{
    // The box goes first, so that the keyword is looked up at the caret's final place.
    QPlainTextEdit::keyReleaseEvent(event);
    selectKeyword();
}

void KeywordTextEdit::mouseReleaseEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseReleaseEvent(event);
    selectKeyword();
}

void KeywordTextEdit::selectKeyword()
{
    qsizetype start = 0;
    const QString keyword = KeyWordOver(start);
    if (keyword.isEmpty())
        return;
    QTextCursor cursor = textCursor();
    cursor.setPosition(int(start));
    cursor.setPosition(int(start + keyword.size()), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

// Runs before the box handles the key, which then acts on the keyword selected here.
void KeywordTextEdit::keyPressed(int key)
{
    QTextCursor cursor = textCursor();
    const QString text = toPlainText();
    const int pos = cursor.position();
    // Drops the selection to its start, so the box's own Left steps on from in front of the
    // keyword.
    if (key == Qt::Key_Left && cursor.hasSelection()) {
        cursor.setPosition(cursor.selectionStart());
        setTextCursor(cursor);
        return;
    }
    if (cursor.hasSelection())
        return;
    // The probe is a caret position inside the keyword, since KeyWordOver looks at the character
    // before the caret and refuses one right after ">". For "<ΤΙΜΗ>" alone, Backspace at 6 probes
    // 5 and Delete at 0 probes 1.
    int probe = -1;
    if (key == Qt::Key_Backspace && pos > 0 && text.at(pos - 1) == u'>')
        probe = pos - 1;
    else if (key == Qt::Key_Delete && pos < text.size() && text.at(pos) == u'<')
        probe = pos + 1;
    if (probe < 0)
        return;
    qsizetype start = 0;
    const QString keyword = ::KeyWordOver(text, probe, false, start);
    // Without a keyword there the key deletes its one character as usual.
    if (!keyword.isEmpty()) {
        cursor.setPosition(int(start));
        cursor.setPosition(int(start + keyword.size()), QTextCursor::KeepAnchor);
        setTextCursor(cursor);
    }
}

