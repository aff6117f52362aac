/*
 * Builds an advertisement's Greek text from a template and the keyword values held in the rows of
 * a list. Edits in the text box reach the bound advertisement at once through the textChanged
 * slots: Greek input is stored as the template and runs through UpdatePreview, while input in
 * another language is stored as typed. The current language therefore decides what the one box
 * means. Loading text into the boxes fires the same slots, so the advertisement and language have
 * to be set before the boxes are filled.
 */
#include "adverts/EstateAdvertise.h"
#include "platform/desktop/ReadableColours.h"
#include "core/DialogInput.h"
#include "adverts/Advert.h"
#include "adverts/AdvertKeywords.h"
#include "adverts/AdvertTemplateStore.h"
#include "adverts/KeywordTextEdit.h"
#include "adverts/LangAdvertDialog.h"
#include "adverts/TemplateDialog.h"
#include "catalogues/LanguageCatalogue.h"
#include "core/TextHelpers.h"
#include "platform/engines/Database.h"
#include "platform/desktop/MsgBox.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <tuple>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString kGreek = u"GR"_s;
// Each list row carries its keyword and its raw value beside the caption; the value is formatted
// only when it is used.
constexpr int KeyRole = Qt::UserRole;
constexpr int ValueRole = Qt::UserRole + 1;
} // namespace

EstateAdvertise::EstateAdvertise(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"EstateAdvertise"_s);
    QFont font(u"Tahoma"_s);
    font.setPointSizeF(8.25);
    setFont(font);

    auto* frTpl = new QFrame(this);
    frTpl->setObjectName(u"frTpl"_s);
    frTpl->setFrameShape(QFrame::StyledPanel);
    auto* tpl = new QHBoxLayout(frTpl);
    tpl->setContentsMargins(4, 2, 4, 2);
    auto* Label1 = new QLabel(u"Πρότυπο"_s, frTpl);
    Label1->setObjectName(u"Label1"_s);
    txtTitle = new QLineEdit(frTpl);
    txtTitle->setObjectName(u"txtTitle"_s);
    txtTitle->setReadOnly(true);
    txtTitle->setToolTip(u"Τίτλος προτύπου αγγελίας"_s);
    chkDefault = new QCheckBox(u"Προεπιλογή"_s, frTpl);
    chkDefault->setObjectName(u"chkDefault"_s);
    chkDefault->setToolTip(u"Χρήση αυτού του προτύπου σε όλες τις αγγελίες"_s);
    tpl->addWidget(Label1);
    tpl->addWidget(txtTitle, 1);
    tpl->addWidget(chkDefault);

    auto* lblTitle = new QLabel(u"Τίτλος Αγγελίας"_s, this);
    lblTitle->setObjectName(u"lblTitle"_s);
    txtAdvTitle = new QLineEdit(this);
    txtAdvTitle->setObjectName(u"txtAdvTitle"_s);
    lblEdit = new QLabel(u"Κείμενο Αγγελίας"_s, this);
    lblEdit->setObjectName(u"lblEdit"_s);
    lblEdit->setTextFormat(Qt::PlainText);
    txtEdit = new KeywordTextEdit(this);
    txtEdit->setObjectName(u"txtEdit"_s);
    txtEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* lblPreview = new QLabel(u"Προεπσκόπιση"_s, this);
    lblPreview->setObjectName(u"lblPreview"_s);
    txtPreview = new QPlainTextEdit(this);
    txtPreview->setObjectName(u"txtPreview"_s);
    txtPreview->setReadOnly(true);
    txtPreview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SetBoxFace(txtPreview, QPalette::ToolTipBase);

    List = new QTreeWidget(this);
    List->setObjectName(u"List"_s);
    List->setColumnCount(1);
    List->setHeaderLabels({u"Χαρακτηριστικά"_s});
    List->setAccessibleName(u"Χαρακτηριστικά"_s);
    List->setRootIsDecorated(false);
    List->setFixedWidth(170);
    // Enter on the list inserts the current keyword, as a click does. The current item may be
    // null, which insertKeyword checks.
    EnterRuns(List, [this] { insertKeyword(List->currentItem()); });

    // Each label sits on its box; the editor and the preview share the height left.
    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(2);
    left->addWidget(frTpl);
    for (auto [label, box, stretch] : {std::tuple<QWidget*, QWidget*, int>{lblTitle, txtAdvTitle, 0},
                                       {lblEdit, txtEdit, 1}, {lblPreview, txtPreview, 1}}) {
        left->addSpacing(4);
        left->addWidget(label);
        left->addWidget(box, stretch);
    }
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(left, 1);
    layout->addWidget(List);

    // The slots do nothing until an advertisement is bound, so changes to the boxes before that
    // are not stored.
    connect(txtEdit, &QPlainTextEdit::textChanged, this, &EstateAdvertise::txtEdit_Change);
    connect(txtAdvTitle, &QLineEdit::textChanged, this, &EstateAdvertise::txtAdvTitle_Change);
    connect(List, &QTreeWidget::itemClicked, this, &EstateAdvertise::insertKeyword);
}

// Rows are added without emptying the list first, so a second call without Terminate would list
// every fixed keyword twice.
void EstateAdvertise::Initialize()
{
    for (const QString& caption : AdvertKeywordCaptions()) {
        auto* item = new QTreeWidgetItem(List, {caption});
        item->setData(0, KeyRole, MakeKeyword(caption));
        setValue(item, QString());
    }
    // The loop above has just added this row, so row() cannot give null here.
    setValue(row(MakeKeyword(OfficeKeywordCaption())), LoadOfficeInfo());
}

// With the advertisement released, later changes in the boxes are ignored by the slots.
void EstateAdvertise::Terminate()
{
    List->clear();
    m_advert = nullptr;
}

// Compares keywords, not captions, so captions that make the same keyword lead to the same row.
// Null when none matches.
QTreeWidgetItem* EstateAdvertise::row(const QString& key) const
{
    for (int i = 0; i < List->topLevelItemCount(); ++i)
        if (List->topLevelItem(i)->data(0, KeyRole).toString() == key)
            return List->topLevelItem(i);
    return nullptr;
}

// The item must not be null. A Null value is kept as an empty string, and the tooltip shows the
// value as it will appear in the text.
void EstateAdvertise::setValue(QTreeWidgetItem* item, const QVariant& value)
{
    const QVariant v = IsNull(value) ? QVariant(QString()) : value;
    item->setData(0, ValueRole, v);
    item->setToolTip(0, PlainTip(KeywordValueText(v)));
}

void EstateAdvertise::AddButton(const QString& Caption, const QVariant& Value)
{
    const QString caption = TrimBlanks(Caption);
    const QString key = MakeKeyword(caption);
    // The keyword is the identity of a row: a second caption with the same keyword adds nothing,
    // though the preview is still rebuilt.
    if (!row(key)) {
        auto* item = new QTreeWidgetItem(List, {caption});
        item->setData(0, KeyRole, key);
        setValue(item, Value);
    }
    UpdatePreview();
}

void EstateAdvertise::UpdateButton(const QString& Caption, const QVariant& NewValue)
{
    // The caption is not trimmed here as AddButton does, so it must come without outer blanks to
    // give the same key.
    QTreeWidgetItem* item = row(MakeKeyword(Caption));
    if (!item)
        return;
    setValue(item, NewValue);
    // Without a template the new value cannot show anywhere, and a rebuild would replace the shown
    // and stored Greek text with an empty one.
    if (!greekTemplate().isEmpty())
        UpdatePreview();
}

void EstateAdvertise::RemoveButton(const QString& Caption)
{
    // Deleting the item also takes it out of the list, and an unknown caption deletes null, which
    // does nothing. The preview is not rebuilt.
    delete row(MakeKeyword(Caption));
}

QString EstateAdvertise::Text() const
{
    return txtPreview->toPlainText();
}

// Changes only what is shown: the advertisement is not told, and the next UpdatePreview overwrites
// it.
void EstateAdvertise::SetText(const QString& text)
{
    txtPreview->setPlainText(text);
}

// In Greek the box holds the newest template. In another language it holds a translation, so the
// template comes from the advertisement, or is empty when none is bound.
QString EstateAdvertise::greekTemplate() const
{
    if (m_lang == kGreek)
        return txtEdit->toPlainText();
    return m_advert ? m_advert->Template : QString();
}

// Substitutes in list order, fixed keywords first, and stores the result as the advertisement's
// Greek text. It works in any language on show, so a changed price reaches the Greek text while a
// translation is being edited.
void EstateAdvertise::UpdatePreview()
{
    std::vector<std::pair<QString, QVariant>> keywords;
    for (int i = 0; i < List->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = List->topLevelItem(i);
        keywords.emplace_back(item->data(0, KeyRole).toString(), item->data(0, ValueRole));
    }
    txtPreview->setPlainText(SubstituteKeywords(greekTemplate(), keywords));
    if (m_advert)
        m_advert->SetText(kGreek, txtPreview->toPlainText());
}

void EstateAdvertise::EditAdvertisement(Advert* aItem)
{
    // Set before the boxes are filled: their slots write back at once and would otherwise put the
    // new text into the previous advertisement or language. For the same reason loading can emit
    // Changed. aItem must not be null.
    m_advert = aItem;
    m_lang = kGreek;
    txtTitle->setText(aItem->tplName);
    chkDefault->setChecked(aItem->tplDefault);
    txtAdvTitle->setText(aItem->Title(kGreek));
    txtEdit->setPlainText(aItem->Template);
    UpdatePreview();
}

void EstateAdvertise::txtEdit_Change()
{
    if (!m_advert)
        return;
    if (m_lang == kGreek) {
        // UpdatePreview takes the template from the box itself, so it does not depend on the
        // assignment that follows.
        UpdatePreview();
        m_advert->Template = txtEdit->toPlainText();
    } else {
        m_advert->SetText(m_lang, txtEdit->toPlainText());
    }
    emit Changed();
}

void EstateAdvertise::txtAdvTitle_Change()
{
    if (!m_advert)
        return;
    m_advert->SetTitle(m_lang, txtAdvTitle->text());
    emit Changed();
}

void EstateAdvertise::SwitchLang(const QString& lKey)
{
    if (lKey == m_lang || !m_advert)
        return;
    const LangItemPtr language = LangList().List(lKey);
    lblEdit->setText(u"Κείμενο αγγελίας - "_s + (language ? language->LangName : QString()));
    // Has to change before the boxes are filled. With the old language still set, the slots would
    // store the new language's title and text over the old ones.
    m_lang = lKey;
    txtAdvTitle->setText(m_advert->Title(lKey));
    txtEdit->setPlainText(lKey == kGreek ? m_advert->Template : m_advert->Text(lKey));
}

void EstateAdvertise::EditOtherLanguages()
{
    const QString edited = LangAdvertDialog::EditAdvertises(m_otherLangs, this);
    // An empty result leaves the kept text as it was and emits nothing.
    if (edited.isEmpty())
        return;
    m_otherLangs = edited;
    emit Changed();
}

void EstateAdvertise::insertKeyword(QTreeWidgetItem* item)
{
    if (!item)
        return;
    // Replaces the selection if there is one, so with a keyword selected in the box, a click in
    // the list exchanges it. The insertion fires textChanged, which renews the preview.
    txtEdit->insertPlainText(KeywordInsertion(item->data(0, KeyRole).toString(), AddSpace, AddEuro));
    txtEdit->setFocus();
}


QString EstateAdvertise::KeyWordOver(qsizetype& StartPos) const
{
    return txtEdit->KeyWordOver(StartPos);
}

void EstateAdvertise::NewTemplate()
{
    txtTitle->clear();
    // In another language the box holds a translation, not the template, so only the title goes.
    // In Greek, clearing the box also empties the stored template and text through txtEdit_Change.
    if (m_lang == kGreek)
        txtEdit->clear();
}

void EstateAdvertise::OpenTemplate()
{
    QString text;
    bool isDefault = false;
    const QString name = TemplateDialog::LoadTemplate(txtTitle->text(), text, isDefault, this);
    // A blank name or the name already shown changes nothing, so edits made since the template was
    // opened stay.
    if (TrimBlanks(name).isEmpty() || name == txtTitle->text())
        return;
    // Goes into the box for whichever language is on show, and txtEdit_Change stores it there.
    txtEdit->setPlainText(text);
    txtTitle->setText(name);
    chkDefault->setChecked(isDefault);
}

void EstateAdvertise::SaveTemplate()
{
    const QString text = TrimLines(txtEdit->toPlainText());
    if (TrimBlanks(text).isEmpty()) {
        MsgBox(u"Η αγγελία που θέλετε να αποθηκεύσετε ως πρότυπο δεν περιέχει κείμενο."_s, MsgIcon::Warning);
        return;
    }
    const QString name = TemplateDialog::SaveTemplate(txtTitle->text(), this);
    if (name.isEmpty())
        return;
    txtTitle->setText(name);
    const bool isDefault = chkDefault->isChecked();
    // With the default box ticked this also clears the flag of the other templates.
    AdvertTemplateStore::Save(name, text, isDefault);
}

void EstateAdvertise::RemoveTemplate()
{
    const QString name = txtTitle->text();
    if (MsgBox(u"Πρόκειται να διαγράψετε το πρότυπο αγγελίας \""_s + name + u"\".\nΘέλετε να συνεχίσετε;"_s,
               MsgIcon::Question, MsgButtons::YesNo)
        != MsgResult::Yes)
        return;
    // Only the stored template goes; the text in the box and the advertisement keep what they
    // have.
    AdvertTemplateStore::Remove(name);
    txtTitle->clear();
    chkDefault->setChecked(false);
}

void EstateAdvertise::CopyToClipboard()
{
    // In Greek the box holds keywords, so the produced text is copied from the preview instead.
    QGuiApplication::clipboard()->setText(m_lang == kGreek ? txtPreview->toPlainText() : txtEdit->toPlainText());
}
