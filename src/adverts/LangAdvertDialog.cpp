/*
 * Edits the advertisement texts of the languages after the first in a modal dialog. EditAdvertises
 * is the way in: it takes the Greek text out of the XML, builds the dialog, fills one box per
 * language and, after OK, has result() assemble the XML anew. CreateLanguageBoxes ties a box to
 * its language by storing the language's key as a property, and that key names the XML element
 * both when reading and when writing.
 */
#include "adverts/LangAdvertDialog.h"
#include "catalogues/LanguageCatalogue.h"
#include "core/ElementStrings.h"
#include "core/TextHelpers.h"
#include "platform/desktop/AppServices.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString kGreek = u"GR"_s;
const char* const kTag = "Tag";
} // namespace

LangAdvertDialog::LangAdvertDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"frmLang_Advert"_s);
    setWindowTitle(u"Κείμενο Αγγελίας για τις Υπόλοιπες Γλώσσες"_s);
    QFont font(u"Tahoma"_s);
    font.setPointSizeF(8.25);
    setFont(font);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, twips(30), 0, 0);
    auto* Label1 = new QLabel(u"Πληκτρολογήστε το κείμενο της αγγελίας για τις γλώσσες που έχετε ορίσει."_s, this);
    Label1->setObjectName(u"Label1"_s);
    Label1->setContentsMargins(twips(60), 0, 0, 0);
    layout->addWidget(Label1);
    picPanel = new QScrollArea(this);
    picPanel->setObjectName(u"picPanel"_s);
    // The inner widget follows the panel's width, so only vertical scrolling is needed.
    picPanel->setWidgetResizable(true);
    picPanel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_boxes = new QWidget(picPanel);
    picPanel->setWidget(m_boxes);
    layout->addWidget(picPanel, 1);

    auto* frButtons = new QHBoxLayout;
    frButtons->addStretch(1);
    auto* cmdOK = new QPushButton(u"&OK"_s, this);
    cmdOK->setObjectName(u"cmdOK"_s);
    auto* cmdCancel = new QPushButton(u"&Ακύρωση"_s, this);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    for (QPushButton* b : {cmdOK, cmdCancel}) {
        // Push buttons in a dialog are auto-default otherwise, and Enter could then press one of
        // them.
        b->setAutoDefault(false);
        b->setFixedSize(twips(1335), twips(345));
        frButtons->addWidget(b);
    }
    frButtons->setContentsMargins(0, 0, twips(60), 0);
    layout->addLayout(frButtons);
    auto* sBar = new QStatusBar(this);
    sBar->setObjectName(u"sBar"_s);
    layout->addWidget(sBar);

    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Needs picPanel and m_boxes, both created above.
    CreateLanguageBoxes();
    resize(twips(7155), twips(6870));
}

void LangAdvertDialog::CreateLanguageBoxes()
{
    auto* boxes = new QVBoxLayout(m_boxes);
    boxes->setContentsMargins(0, 0, 0, 0);
    boxes->setSpacing(twips(30));
    // The language list counts from 1 and its first entry is taken to be Greek, so a count of 2
    // means a single box and the loop starts at 2.
    const int count = LangList().ListCount();
    const bool single = count == 2;
    // One language fills the panel, which then has no border; several keep their height and scroll.
    picPanel->setFrameShape(single ? QFrame::NoFrame : QFrame::StyledPanel);
    for (int p = 2; p <= count; ++p) {
        const LangItemPtr lang = LangList().List(p);
        auto* label = new QLabel(lang->LangName, m_boxes);
        label->setObjectName(u"lblLang"_s);
        // Shows the language name literally, even if it holds characters that look like markup.
        label->setTextFormat(Qt::PlainText);
        label->setContentsMargins(twips(60), 0, 0, 0);
        auto* box = new QPlainTextEdit(m_boxes);
        box->setObjectName(u"txtEdit"_s);
        // The key travels with the box, so result() needs no second look at the language list.
        box->setProperty(kTag, lang->Key);
        // Tab moves on to the next language instead of typing a tab character into the text.
        box->setTabChangesFocus(true);
        QFont f = box->font();
        f.setFamily(lang->fontName());
        box->setFont(f);
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        if (!single)
            box->setFixedHeight(twips(1605));
        boxes->addWidget(label);
        // A single box takes all the spare height through its stretch factor; several have a fixed
        // height and get none.
        boxes->addWidget(box, single ? 1 : 0);
        lblLang << label;
        txtEdit << box;
    }
    // The stretch at the end collects spare height, so a few boxes stay together at the top.
    if (!single)
        boxes->addStretch(1);
}

QString LangAdvertDialog::result(const QString& greek) const
{
    // Builds the XML from nothing: elements of languages without a box disappear, and a box left
    // empty still writes its element.
    QString text = MakeXMLElement(kGreek, greek);
    for (const QPlainTextEdit* box : txtEdit)
        text += MakeXMLElement(box->property(kTag).toString(), TrimLines(box->toPlainText()));
    return text;
}

QString LangAdvertDialog::EditAdvertises(const QString& Data, QWidget* parent)
{
    // Without a language besides Greek there is nothing to edit here.
    if (LangList().ListCount() < 2)
        return Data;
    // Greek has no box, so its text is kept aside here and handed to result().
    const QString greek = GetXMLValue(Data, kGreek, ValueKind::Text).toString();
    LangAdvertDialog dialog(parent);
    for (QPlainTextEdit* box : dialog.txtEdit)
        box->setPlainText(GetXMLValue(Data, box->property(kTag).toString(), ValueKind::Text).toString());
    if (!dialog.txtEdit.isEmpty())
        dialog.txtEdit.first()->setFocus();
    // The close box ends exec() as a rejection too, so it returns Data just like Cancel.
    return dialog.exec() == QDialog::Accepted ? dialog.result(greek) : Data;
}

// Esc does not close the dialog: neither button is its cancel button.
void LangAdvertDialog::keyPressEvent(QKeyEvent* event)
{
    // Swallowed here, because QDialog would answer Esc by rejecting the dialog and dropping the
    // typed texts.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}
