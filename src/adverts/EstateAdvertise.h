#pragma once
// The control in which an estate's advertisement is written. The Greek text is not typed: the user
// writes a template in which keywords ("<ΤΙΜΗ>") stand for the estate's values, and the control
// shows and stores the text they make. The other languages are typed in the same box. Named
// templates are kept in the user database.
//
// The estate editor hosts it: Initialize when it loads; UpdateButton with each fixed keyword's
// caption and value as it fills and as the user changes its boxes; EditAdvertisement with the
// estate's advertisement, then AddButton for each type field that is offered (RemoveButton when the
// type changes); its toolbar calls the template commands, CopyToClipboard and SwitchLang and sets
// AddEuro and AddSpace; Terminate when it unloads. The host keeps Enter for the editor box
// (EnterMovesFocus with "txtEdit" as the exception). The advertisement is saved by the estate.

#include <QPointer>
#include <QVariant>
#include <QWidget>

class Advert;
class KeywordTextEdit;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

class EstateAdvertise : public QWidget
{
    Q_OBJECT
public:
    explicit EstateAdvertise(QWidget* parent = nullptr);

    bool AddSpace = true;   // a blank after an inserted keyword
    bool AddEuro = true;    // " €" after an inserted price

    // Adds the fixed keywords and reads the office details; once per host.
    void Initialize();
    // Empties the keyword list and lets go of the advertisement.
    void Terminate();
    // The keyword of a caption with its value; a caption whose keyword is listed keeps its value.
    void AddButton(const QString& Caption, const QVariant& Value);
    void UpdateButton(const QString& Caption, const QVariant& NewValue);
    // The keyword goes from the list; the text keeps it until the template changes.
    void RemoveButton(const QString& Caption);
    // The produced Greek text as shown.
    QString Text() const;
    void SetText(const QString& text);
    // Binds the advertisement (owned by the estate) and shows Greek.
    void EditAdvertisement(Advert* aItem);
    // The other languages of a kept text in one dialog; the advertisement is not touched.
    void EditOtherLanguages();
    // The keyword around the editor's caret, or ""; StartPos takes its offset.
    QString KeyWordOver(qsizetype& StartPos) const;
    void NewTemplate();
    void OpenTemplate();
    void SaveTemplate();
    void RemoveTemplate();
    void CopyToClipboard();
    void SwitchLang(const QString& lKey);

signals:
    void Changed();

protected:

private:
    QTreeWidgetItem* row(const QString& key) const;
    void setValue(QTreeWidgetItem* item, const QVariant& value);
    QString greekTemplate() const;
    void UpdatePreview();
    void insertKeyword(QTreeWidgetItem* item);
    void txtEdit_Change();
    void txtAdvTitle_Change();

    QLineEdit* txtTitle;
    QCheckBox* chkDefault;
    QLineEdit* txtAdvTitle;
    QLabel* lblEdit;
    KeywordTextEdit* txtEdit;
    QPlainTextEdit* txtPreview;
    QTreeWidget* List;

    QPointer<Advert> m_advert;
    QString m_lang;
    QString m_otherLangs;
};
