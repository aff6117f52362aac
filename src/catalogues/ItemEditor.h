#pragma once
// The name of one catalogue item in every installed language, Greek first.

#include <QDialog>
#include <QList>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

class ItemEditor : public QDialog
{
    Q_OBJECT
public:
    // The language-tagged name on accept; "" when the user cancels or closes the window.
    static QString EditItem(const QString& FormTitle, const QString& Data, bool UseLatinNames, bool LockGreekWord,
                            QWidget* parent = nullptr);

    explicit ItemEditor(QWidget* parent = nullptr);
    void Load(const QString& FormTitle, const QString& Data, bool UseLatinNames, bool LockGreekWord);
    QString Result() const { return m_result; }
    QLineEdit* box(int i) const { return m_boxes.at(i); }
    int boxCount() const { return int(m_boxes.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void LoadLanguageBoxes();
    void FillLatinNames();
    void cmdOK_Click();

    QList<QLineEdit*> m_boxes;
    QList<QLabel*> m_flags;
    QList<int> m_typed;      // per box: 0 while the box may take the transliteration
    QStringList m_codes;
    QVBoxLayout* m_rows = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    bool m_useLatinNames = false;
    QString m_result;
};
