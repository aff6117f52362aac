#pragma once
// A text box in which a keyword of a template behaves as one token: a click or a key release inside
// one selects it whole, Backspace right after one and Delete right before one take it whole, and
// Left leaves a selection to its left. The advertisement editor and the per-type templates use it.

#include <QPlainTextEdit>

class KeywordTextEdit : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;

    // The keyword around the caret, or ""; StartPos takes its offset.
    QString KeyWordOver(qsizetype& StartPos) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void selectKeyword();
    void keyPressed(int key);
};
