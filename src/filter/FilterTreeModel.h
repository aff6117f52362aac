#pragma once
// The check tree of the list filter as a model: groups of views, dispositions, types, locations and
// partner agents, each node found by its key. A node is ticked when its image is "checked"; only a
// node with a tag can be ticked, and the group nodes have none.

#include <QAbstractItemModel>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

struct FilterNode
{
    QString key;
    QString text;
    // "view", "scope", "type", "loc" for the groups; "checked" or "unchecked" for the rest.
    QString image;
    std::optional<qint32> tag;
    bool expanded = false;   // as created; the view keeps it from then on
    FilterNode* parent = nullptr;
    std::vector<std::unique_ptr<FilterNode>> children;

    bool checked() const { return image == QLatin1String("checked"); }
    bool canTick() const { return tag.has_value(); }
};

class FilterTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Roles { KeyRole = Qt::UserRole + 1 };

    explicit FilterTreeModel(QObject* parent = nullptr);
    ~FilterTreeModel() override;

    // An empty parentKey adds a group. False when the key is taken or the parent is missing.
    bool AddNode(const QString& parentKey, const QString& key, const QString& text, const QString& image,
                 std::optional<qint32> tag = std::nullopt, bool expanded = false);
    // Removes the node with every node below it; false when there is none.
    bool RemoveNode(const QString& key);
    void Clear();

    const FilterNode* Node(const QString& key) const { return m_byKey.value(key); }
    // The node of a group's item by its id: 'V' views, 'S' dispositions, 'T' types, 'L' locations,
    // 'C' partner agents. Cheaper than building the key, for the matching of many rows.
    const FilterNode* Node(char group, qint32 id) const { return m_byId.value(idKey(group, id)); }
    bool IsChecked(const FilterNode* node) const { return node && node->checked(); }

    // Sets the image of a node that can be ticked; nothing else changes.
    bool SetChecked(const QString& key, bool on);
    // "checked" becomes "unchecked" and anything else "checked", for a node with a tag.
    void ToggleNode(const QModelIndex& index);
    bool SetText(const QString& key, const QString& text);
    bool SetTag(const QString& key, qint32 tag);

    // 0 for a group, 1 for its children, and so on.
    static int NodeLevel(const FilterNode* node);
    // Every node, parents before their children, groups in their order.
    std::vector<const FilterNode*> Nodes() const;
    const FilterNode* NodeAt(const QModelIndex& index) const;
    QModelIndex IndexOf(const QString& key) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    static qint64 idKey(char group, qint32 id) { return (qint64(group) << 32) | quint32(id); }
    // The group and id a key names; nothing for a group node.
    static std::optional<std::pair<char, qint32>> idOf(const QString& key);
    QModelIndex indexOf(const FilterNode* node) const;
    void forget(FilterNode* node);
    void changed(const FilterNode* node, const QList<int>& roles);

    FilterNode m_root;
    QHash<QString, FilterNode*> m_byKey;
    QHash<qint64, FilterNode*> m_byId;
};
