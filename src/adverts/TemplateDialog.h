#pragma once
// The small dialog in which a stored advertisement template is picked (open) or the name to store
// one under is chosen (save). It only reads the templates; storing them is the editor's work.

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TemplateDialog : public QDialog
{
    Q_OBJECT
public:
    // The picked template's name, "" when cancelled; Text and IsDefault are only set on OK.
    // Title is the name the editor shows, selected when it is listed.
    static QString LoadTemplate(const QString& Title, QString& Text, bool& IsDefault, QWidget* parent = nullptr);
    // The name to store under, trimmed; "" when cancelled.
    static QString SaveTemplate(const QString& Title, QWidget* parent = nullptr);

    explicit TemplateDialog(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Load();
    void selectTitle(const QString& Title);
    void cmdOK_Click();
    void cmdCancel_Click();

    QTreeWidget* List;
    QLineEdit* txtTitle;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    bool m_cancelled = true;
    bool m_openMode = false;
};
