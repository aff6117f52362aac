#pragma once
// The publishing manager's painted list: one row per publish item with its code, the action chosen
// for it, the date of its last post, its first picture (estates), its advertisement text in the
// chosen language, its promotion and its place in the site's list. Rows are painted only when they
// come into view, and a thumbnail is made the first time its row is painted, so a list of
// thousands opens at once. Selection by mouse, keys and code search; four sorts.

#include "webpublish/PublishList.h"

#include <QWidget>
#include <functional>

class QScrollBar;

class PublishListView : public QWidget
{
    Q_OBJECT
public:
    // Twips of the row template: pitch, frame and cells.
    static constexpr int RowPitch = 1095;

    explicit PublishListView(QWidget* parent = nullptr);

    PublishList* Items() const { return pList; }
    PublishItemPtr List(const QVariant& index) const;
    PublishItemPtr SelectedItem() const;
    void SetSelectedItem(const PublishItemPtr& item);

    WebTable ListType{};   // Objects or Requests
    QString Language = QStringLiteral("GR");
    int Selected = 0;
    int SortKind = 0;
    int RowsPerPage = 0;

    void LoadEstates();
    void LoadRequests();
    int Add(qint32 id);
    void Refresh();
    void RefreshRow();
    void EnsureVisible();
    void SortByCode();
    void SortByAction();
    void SortByScope();
    void SortByType();
    void FindCode(const QString& text);
    void SwitchLang(const QString& lang);
    int ListCount() const { return pList ? pList->ListCount() : 0; }
    void Clear();

    // The 1-based row under a point of the panel (pixels), 0 when none.
    int HitTest(int y) const;
    QScrollBar* ScrollBar() const { return VScroll; }
    // Breaks after the character that made the line too wide (its width plus a "W" over width).
    static QString WrapText(const QString& text, int width, const std::function<int(const QString&)>& measure);

signals:
    void MouseUp(int Button, int Shift, int X, int Y);
    void ItemClick(const PublishItemPtr& Item);
    // The id of the selected item.
    void DblClick(qint32 id);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Cells;
    Cells cells() const;
    void DrawList();
    void UpdateScrollBar();
    void paintHead(QPainter& p);
    void paintPanel(QPainter& p);
    void DrawRow(QPainter& p, int n, bool selected);
    void select(int position);
    void reorder(const std::function<QString(const PublishItem&)>& key, int kind);
    int rowTop(int n) const;
    int panelHeight() const;

    PublishList* pList;
    QWidget* picHead;
    QWidget* picPanel;
    QScrollBar* VScroll;
    // The selected row was repainted plain (RefreshRow, a change of its item) until the next full redraw.
    bool m_selectedPlain = false;
};
