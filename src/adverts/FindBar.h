#pragma once
// A small bar under a document that finds text in it: Enter finds the next match (from the top
// again after the last one), Shift+Enter the previous one, Esc hides the bar. The print preview and
// the word processor place one under their document.

#include <QWidget>

class QLabel;
class QLineEdit;
class QTextEdit;

class FindBar : public QWidget
{
    Q_OBJECT
public:
    explicit FindBar(QTextEdit* document, QWidget* parent = nullptr);

    // Shows the bar with the selected text of the document as what to find, ready to type.
    void Open();
    // Finds the text typed; false (and the bar says so) when the document does not hold it.
    bool FindNext(bool backward = false);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTextEdit* m_document;
    QLineEdit* txtFind;
    QLabel* lblResult;
};
