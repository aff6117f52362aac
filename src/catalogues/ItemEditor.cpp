/*
 * Runs a modal dialog that edits one name in each installed language and returns it as
 * language-tagged text. EditItem creates the window, Load builds and fills one row per language,
 * exec() waits, and Result hands back m_result, set by cmdOK_Click or reject. The lists m_boxes,
 * m_flags, m_codes and m_typed share one index, with the first language at 0. When the Greek text
 * changes, FillLatinNames writes its transliteration into the other boxes whose m_typed is 0, and
 * eventFilter refreshes m_typed when a box loses focus. LangList must hold at least one language
 * before Load runs.
 */
#include "catalogues/ItemEditor.h"
#include "catalogues/LanguageCatalogue.h"
#include "catalogues/LanguageScripts.h"
#include "core/DialogInput.h"
#include "core/Icons.h"
#include "core/ElementStrings.h"
#include "core/TextHelpers.h"
#include "core/LangTaggedText.h"
#include "platform/desktop/MsgBox.h"
#include "platform/desktop/AppServices.h"
#include "widgets/WindowTitle.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ItemEditor::ItemEditor(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmItem_Edit"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("Arial"), 8));
    setMinimumWidth(twips(3375));
    auto* layout = new QVBoxLayout(this);
    // Joins the layout while still empty, so the rows that LoadLanguageBoxes adds later appear
    // above the buttons.
    m_rows = new QVBoxLayout;
    layout->addLayout(m_rows);
    auto* frButtons = new QWidget(this);
    frButtons->setObjectName(QStringLiteral("frButtons"));
    auto* buttons = new QHBoxLayout(frButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    cmdOK = new QPushButton(QStringLiteral("&OK"), frButtons);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setToolTip(QStringLiteral("Καταχώρηση"));
    // A push button in a QDialog is auto-default unless told otherwise and could take Enter; in
    // the boxes that key belongs to eventFilter.
    cmdOK->setAutoDefault(false);
    cmdCancel = new QPushButton(QStringLiteral("&Ακύρωση"), frButtons);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setToolTip(QStringLiteral("Ακύρωση"));
    cmdCancel->setAutoDefault(false);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addWidget(frButtons);
    connect(cmdOK, &QPushButton::clicked, this, &ItemEditor::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &ItemEditor::reject);
}

QString ItemEditor::EditItem(const QString& FormTitle, const QString& Data, bool UseLatinNames, bool LockGreekWord,
                               QWidget* parent)
{
    ItemEditor dlg(parent);
    dlg.Load(FormTitle, Data, UseLatinNames, LockGreekWord);
    // The code exec() returns is not needed: cmdOK_Click refuses blank names and reject() empties
    // m_result, so the text alone tells the outcome.
    dlg.exec();
    return dlg.Result();
}

// Runs once per dialog, from Load: each call appends another set of rows and list entries.
void ItemEditor::LoadLanguageBoxes()
{
    for (int k = 1; k <= LangList().ListCount(); ++k) {
        const LangItemPtr lang = LangList().List(k);
        auto* row = new QHBoxLayout;
        auto* flag = new QLabel(this);
        flag->setObjectName(QStringLiteral("picFlag"));
        flag->setPixmap(LanguageTag(lang->Key));
        // The tooltip is also the language name that cmdOK_Click quotes when a box is blank.
        flag->setToolTip(PlainTip(lang->LangName));
        flag->setFixedWidth(twips(240) + 8);
        auto* box = new QLineEdit(this);
        ClickSelectsBox(flag, box);
        box->setObjectName(QStringLiteral("txtEdit"));
        // The first language, Greek, keeps the dialog's own font.
        if (k > 1)
            box->setFont(QFont(lang->fontName(), font().pointSize()));
        box->installEventFilter(this);
        row->addWidget(flag);
        row->addWidget(box);
        m_rows->addLayout(row);
        // These four appends must stay together, or an index would mix the box of one language
        // with the code of another.
        m_codes << lang->Key;
        m_flags << flag;
        m_boxes << box;
        m_typed << 0;
    }
    // With Greek alone the box spans the window and has no flag.
    if (m_boxes.size() == 1)
        m_flags.first()->hide();
    connect(m_boxes.first(), &QLineEdit::textChanged, this, &ItemEditor::FillLatinNames);
}

void ItemEditor::Load(const QString& FormTitle, const QString& Data, bool UseLatinNames, bool LockGreekWord)
{
    setWindowTitle(FormTitle);
    KeepTitleWhole(this);
    m_useLatinNames = UseLatinNames;
    LoadLanguageBoxes();
    // Data without a <GR> tag is taken whole as the Greek name; setting it fires textChanged,
    // which fills the other boxes.
    if (Data.contains(QStringLiteral("<GR>"))) {
        for (int i = 0; i < m_boxes.size(); ++i) {
            const QString text = GetXMLValue(Data, m_codes.at(i), ValueKind::Text).toString();
            m_boxes.at(i)->setText(text);
            m_typed[i] = int(text.size());
        }
        // Setting the Greek box already proposed names, but the loop then replaced them with the
        // stored texts, blank ones included. This call fills those blanks again.
        FillLatinNames();
        if (LockGreekWord)
            m_boxes.first()->setEnabled(false);
    } else {
        m_boxes.first()->setText(Data);
    }
    m_result = Data;
    // The boxes are made after the buttons: Tab would reach them last, and the window would open
    // with the keys on OK.
    TypeFirstIn(m_boxes, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
}

void ItemEditor::FillLatinNames()
{
    if (!m_useLatinNames)
        return;
    const QString latin = LatinName(m_boxes.first()->text());
    // Starts at 1 because box 0 is the Greek source.
    for (int i = 1; i < m_boxes.size(); ++i)
        if (m_typed.at(i) == 0)
            m_boxes.at(i)->setText(latin);
}

void ItemEditor::cmdOK_Click()
{
    // With one language only the blank test trims; the text is stored as typed. With several, each
    // text is trimmed before it is stored.
    if (m_boxes.size() == 1) {
        const QString text = m_boxes.first()->text();
        if (text.trimmed().isEmpty()) {
            MsgBox(QStringLiteral("Πρέπει να πληκτρολογήσετε μια τιμή για το πεδίο."), MsgIcon::Warning);
            return;
        }
        if (!IsTaggableText(text)) {
            MsgBox(UntaggableTextMessage(), MsgIcon::Warning, MsgButtons::Ok, windowTitle());
            return;
        }
        m_result = MakeXMLElement(QStringLiteral("GR"), text);
        done(Accepted);
        return;
    }
    QString result;
    for (int i = 0; i < m_boxes.size(); ++i) {
        const QString text = m_boxes.at(i)->text().trimmed();
        if (text.isEmpty()) {
            MsgBox(QStringLiteral("Δεν έχετε πληκτρολογήσει τιμή για την γλώσσα \"") + m_flags.at(i)->toolTip()
                       + QStringLiteral("\"."),
                   MsgIcon::Warning, MsgButtons::Ok, windowTitle());
            m_boxes.at(i)->setFocus();
            return;
        }
        if (!IsTaggableText(text)) {
            MsgBox(UntaggableTextMessage(), MsgIcon::Warning, MsgButtons::Ok, windowTitle());
            m_boxes.at(i)->setFocus();
            return;
        }
        result += MakeXMLElement(m_codes.at(i), text);
    }
    // Assigned only after every box has passed, so a refused OK leaves m_result as it was.
    m_result = result;
    done(Accepted);
}

// The Cancel button, Esc and the window's close button all arrive here, so each of them yields an
// empty result.
void ItemEditor::reject()
{
    m_result.clear();
    QDialog::reject();
}

bool ItemEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter accepts a lone box but only moves the focus when there are several; returning true
        // keeps the key from the box and the dialog.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (m_boxes.size() == 1)
                cmdOK_Click();
            else
                focusNextChild();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut) {
        // Leaving a box fixes what it holds, a proposed name included. A box left blank goes back
        // to 0 and follows the Greek text again.
        const int i = int(m_boxes.indexOf(qobject_cast<QLineEdit*>(watched)));
        if (i >= 0)
            m_typed[i] = int(m_boxes.at(i)->text().trimmed().size());
    } else if (event->type() == QEvent::FocusIn) {
        if (auto* box = qobject_cast<QLineEdit*>(watched))
            box->selectAll();
    }
    return QDialog::eventFilter(watched, event);
}
