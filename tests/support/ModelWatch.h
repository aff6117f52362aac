#pragma once
// Watches a model as its views and proxies do. Qt's model tester checks each signal against the
// model's structure; besides, a copy of the items' data, kept up to date through the signals alone,
// must equal the model after every step. A change that reaches the data without a signal, a signal
// sent before the change was made, or one that names too few roles leaves the copy behind, which is
// what a view caching the data would show.

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <memory>
#include <vector>

class ModelWatch : public QObject
{
public:
    // roles: the roles the copy keeps, of the items and of the horizontal header.
    ModelWatch(QAbstractItemModel* model, QList<int> roles)
        : m_model(model), m_roles(std::move(roles)),
          m_tester(std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::QtTest))
    {
        connect(model, &QAbstractItemModel::modelReset, this, &ModelWatch::readAll);
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { m_layouts++; });
        connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
            for (int r = first; r <= last; ++r)
                readRow(parent, r);
        });
        // No model here changes its columns but by a reset; one that does is read again whole.
        connect(model, &QAbstractItemModel::columnsInserted, this, &ModelWatch::readAll);
        connect(model, &QAbstractItemModel::columnsRemoved, this, &ModelWatch::readAll);
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
            for (Item& item : m_items) {
                const QModelIndex i = item.index;
                if (i.isValid() && i.parent() == topLeft.parent() && i.row() >= topLeft.row() && i.row() <= bottomRight.row()
                    && i.column() >= topLeft.column() && i.column() <= bottomRight.column())
                    for (int k = 0; k < m_roles.size(); ++k)
                        if (roles.isEmpty() || roles.contains(m_roles.at(k)))
                            item.values[k] = plain(m_model->data(i, m_roles.at(k)));
            }
        });
        connect(model, &QAbstractItemModel::headerDataChanged, this, [this](Qt::Orientation o, int first, int last) {
            if (o == Qt::Horizontal)
                for (int c = first; c <= last && c < int(m_header.size()); ++c)
                    m_header[size_t(c)] = readHeader(c);
        });
        readAll();
    }

    // What the copy holds wrongly, or "" when it equals the model.
    QString mismatch() const
    {
        int valid = 0;
        for (const Item& item : m_items) {
            if (!item.index.isValid())
                continue;
            ++valid;
            for (int k = 0; k < m_roles.size(); ++k)
                if (item.values.at(k) != plain(m_model->data(item.index, m_roles.at(k))))
                    return QStringLiteral("item %1,%2 under %3: role %4 reads %5, the signals left %6")
                        .arg(item.index.row()).arg(item.index.column()).arg(item.index.parent().row()).arg(m_roles.at(k))
                        .arg(show(m_model->data(item.index, m_roles.at(k))), show(item.values.at(k)));
        }
        if (const int items = count({}); items != valid)
            return QStringLiteral("the model has %1 items, the signals left %2").arg(items).arg(valid);
        if (int(m_header.size()) != m_model->columnCount())
            return QStringLiteral("the header has %1 sections, the signals left %2").arg(m_model->columnCount()).arg(m_header.size());
        for (int c = 0; c < m_model->columnCount(); ++c)
            if (m_header[size_t(c)] != readHeader(c))
                return QStringLiteral("header section %1 is out of date").arg(c);
        return {};
    }

    // How many times the rows were put in another order.
    int layouts() const { return m_layouts; }

private:
    struct Item
    {
        QPersistentModelIndex index;
        QVariantList values;
    };

    // Icons and colours compare by what they show.
    static QVariant plain(const QVariant& v)
    {
        if (v.typeId() == QMetaType::QIcon) {
            const QIcon icon = v.value<QIcon>();
            if (icon.isNull())
                return QStringLiteral("(no icon)");
            const QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
            return QByteArray(reinterpret_cast<const char*>(image.constBits()), qsizetype(image.sizeInBytes()));
        }
        if (v.typeId() == QMetaType::QColor)
            return v.value<QColor>().name(QColor::HexArgb);
        return v;
    }
    static QString show(const QVariant& v)
    {
        return v.typeId() == QMetaType::QByteArray ? QStringLiteral("(an icon)") : v.toString();
    }

    QVariantList readHeader(int section) const
    {
        QVariantList values;
        for (int role : m_roles)
            values << plain(m_model->headerData(section, Qt::Horizontal, role));
        return values;
    }

    void readRow(const QModelIndex& parent, int row)
    {
        for (int c = 0; c < m_model->columnCount(parent); ++c) {
            const QModelIndex i = m_model->index(row, c, parent);
            Item item{i, {}};
            for (int role : m_roles)
                item.values << plain(m_model->data(i, role));
            m_items.push_back(std::move(item));
        }
        const QModelIndex first = m_model->index(row, 0, parent);
        for (int r = 0; r < m_model->rowCount(first); ++r)
            readRow(first, r);
    }

    void readAll()
    {
        m_items.clear();
        for (int r = 0; r < m_model->rowCount(); ++r)
            readRow({}, r);
        m_header.clear();
        for (int c = 0; c < m_model->columnCount(); ++c)
            m_header.push_back(readHeader(c));
    }

    int count(const QModelIndex& parent) const
    {
        int n = 0;
        for (int r = 0; r < m_model->rowCount(parent); ++r)
            n += m_model->columnCount(parent) + count(m_model->index(r, 0, parent));
        return n;
    }

    QAbstractItemModel* m_model;
    QList<int> m_roles;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    std::vector<Item> m_items;
    std::vector<QVariantList> m_header;
    int m_layouts = 0;
};
