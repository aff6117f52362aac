#pragma once
// Edits in one window the advertisement text of every installed language after Greek. The Greek
// text passes through unchanged.

#include <QDialog>
#include <QList>

class QLabel;
class QPlainTextEdit;
class QScrollArea;

class LangAdvertDialog : public QDialog
{
    Q_OBJECT
public:
    // After OK: the Greek element first, then one element per other installed language in the order
    // of the language list (empty ones kept, those of languages no longer installed dropped). After
    // Cancel or the close box: Data unchanged; also when no language besides Greek is installed.
    static QString EditAdvertises(const QString& Data, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    explicit LangAdvertDialog(QWidget* parent);
    void CreateLanguageBoxes();
    QString result(const QString& greek) const;

    QScrollArea* picPanel;
    QWidget* m_boxes;
    QList<QLabel*> lblLang;
    QList<QPlainTextEdit*> txtEdit;
};
