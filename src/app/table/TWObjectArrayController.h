#pragma once

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

#include <QObject>

#include "TWSortDescriptor.h"
#include "TWTableDataSource.h"

// An array controller for the lists of later windows: content, an optional filter, sort
// descriptors, the arranged objects they give, and a selection of arranged indexes that follows
// its objects when the arrangement changes. It is the data source of a TWTableModel (row =
// arranged index, column identifier = key). Signals: contentChanged after every rearrangement,
// selectionChanged when the selected indexes change. Main thread only.
class TWArrayControllerBase : public QObject, public TWTableDataSource {
    Q_OBJECT

public:
    explicit TWArrayControllerBase(QObject* parent = nullptr) : QObject(parent) {}

    int count() const { return numberOfRows(); }

    const TWSortDescriptors& sortDescriptors() const { return m_sortDescriptors; }
    // Rearranges by the descriptors. A controller whose rows are sorted elsewhere (the register's,
    // by typed comparators) takes them over here.
    virtual void setSortDescriptors(TWSortDescriptors descriptors);

    // Sorted, without duplicates or indexes past the end.
    const std::vector<int>& selectionIndexes() const { return m_selection; }
    // Answers whether the selection changed.
    bool setSelectionIndexes(std::vector<int> indexes);
    // The first selected index, -1 for none.
    int selectionIndex() const { return m_selection.empty() ? -1 : m_selection.front(); }
    bool setSelectionIndex(int index) { return setSelectionIndexes(index < 0 ? std::vector<int>{} : std::vector<int>{index}); }

    // When set (the default), a change of content that would leave nothing selected in a
    // non-empty list selects a row: the one where the removed selection was, or the first.
    void setAvoidsEmptySelection(bool avoids) { m_avoidsEmptySelection = avoids; }
    bool avoidsEmptySelection() const { return m_avoidsEmptySelection; }
    // When set (the default), added objects become the selection.
    void setSelectsInsertedObjects(bool selects) { m_selectsInsertedObjects = selects; }
    bool selectsInsertedObjects() const { return m_selectsInsertedObjects; }

    // Sorts and filters the content again (after the sorted values changed).
    virtual void rearrangeObjects() = 0;

signals:
    void contentChanged();
    void selectionChanged();

protected:
    // Sets the selection without the avoid-empty rule; emits selectionChanged when it changed.
    void replaceSelection(std::vector<int> indexes);
    std::vector<int> sanitized(std::vector<int> indexes) const;

    TWSortDescriptors m_sortDescriptors;
    std::vector<int> m_selection;
    bool m_avoidsEmptySelection = true;
    bool m_selectsInsertedObjects = true;
};

// The controller over values of T (record pointers, usually). valueForKey gives an object's value
// for a key (the sort keys and the column identifiers); setValueForKey takes an edited cell.
template <class T>
class TWObjectArrayController : public TWArrayControllerBase {
public:
    using ValueForKey = std::function<QVariant(const T& object, const std::string& key)>;
    using SetValueForKey = std::function<bool(T& object, const QVariant& value, const std::string& key)>;
    using Filter = std::function<bool(const T& object)>;

    explicit TWObjectArrayController(ValueForKey valueForKey, SetValueForKey setValueForKey = {}, QObject* parent = nullptr)
        : TWArrayControllerBase(parent), m_valueForKey(std::move(valueForKey)), m_setValueForKey(std::move(setValueForKey))
    {
    }

    const std::vector<T>& content() const { return m_content; }
    void setContent(std::vector<T> content)
    {
        m_content = std::move(content);
        rearrange(-1);
    }
    const std::vector<T>& arrangedObjects() const { return m_arranged; }
    void setFilter(Filter filter)
    {
        m_filter = std::move(filter);
        rearrange(-1);
    }

    void addObject(T object)
    {
        m_content.push_back(object);
        rearrange(-1);
        if (m_selectsInsertedObjects) selectObjects({object});
    }
    void removeObjects(const std::vector<T>& objects)
    {
        int firstRemoved = -1;
        for (size_t i = 0; i < m_arranged.size(); ++i)
            if (std::find(objects.begin(), objects.end(), m_arranged[i]) != objects.end()) {
                firstRemoved = static_cast<int>(i);
                break;
            }
        std::erase_if(m_content, [&](const T& o) { return std::find(objects.begin(), objects.end(), o) != objects.end(); });
        rearrange(firstRemoved);
    }
    void removeObject(const T& object) { removeObjects({object}); }

    std::vector<T> selectedObjects() const
    {
        std::vector<T> objects;
        objects.reserve(m_selection.size());
        for (int i : m_selection) objects.push_back(m_arranged[static_cast<size_t>(i)]);
        return objects;
    }
    bool setSelectedObjects(const std::vector<T>& objects) { return selectObjects(objects); }

    QVariant valueForKey(const T& object, const std::string& key) const { return m_valueForKey(object, key); }

    void rearrangeObjects() override { rearrange(-1); }

    int numberOfRows() const override { return static_cast<int>(m_arranged.size()); }
    QVariant objectValue(const std::string& identifier, int row) const override
    {
        if (row < 0 || row >= numberOfRows()) return {};
        return m_valueForKey(m_arranged[static_cast<size_t>(row)], identifier);
    }
    bool setObjectValue(const QVariant& value, const std::string& identifier, int row) override
    {
        if (!m_setValueForKey || row < 0 || row >= numberOfRows()) return false;
        return m_setValueForKey(m_arranged[static_cast<size_t>(row)], value, identifier);
    }

private:
    // Rebuilds the arrangement: filter, then a stable sort on keys read once per object.
    // `removedAt` is where a removed selection was, for the avoid-empty rule.
    void rearrange(int removedAt)
    {
        std::vector<T> previouslySelected = selectedObjects();
        std::vector<T> filtered;
        filtered.reserve(m_content.size());
        for (const T& o : m_content)
            if (!m_filter || m_filter(o)) filtered.push_back(o);
        if (!m_sortDescriptors.empty()) {
            size_t keys = m_sortDescriptors.size();
            std::vector<QVariant> values(filtered.size() * keys);
            for (size_t i = 0; i < filtered.size(); ++i)
                for (size_t k = 0; k < keys; ++k) values[i * keys + k] = m_valueForKey(filtered[i], m_sortDescriptors[k].key);
            std::vector<size_t> order(filtered.size());
            std::iota(order.begin(), order.end(), size_t{0});
            std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
                for (size_t k = 0; k < keys; ++k) {
                    int c = m_sortDescriptors[k].compare(values[a * keys + k], values[b * keys + k]);
                    if (c != 0) return c < 0;
                }
                return false;
            });
            std::vector<T> sorted;
            sorted.reserve(filtered.size());
            for (size_t i : order) sorted.push_back(filtered[i]);
            filtered = std::move(sorted);
        }
        m_arranged = std::move(filtered);

        std::vector<int> selection = indexesOf(previouslySelected);
        if (selection.empty() && m_avoidsEmptySelection && !m_arranged.empty() &&
            (removedAt >= 0 || previouslySelected.empty()))
            selection = {std::min(std::max(removedAt, 0), numberOfRows() - 1)};
        // The selection is in place before the views reload, so they show it at once.
        std::vector<int> before = m_selection;
        m_selection = sanitized(std::move(selection));
        emit contentChanged();
        if (m_selection != before) emit selectionChanged();
    }

    std::vector<int> indexesOf(const std::vector<T>& objects) const
    {
        std::vector<int> indexes;
        if (objects.empty()) return indexes;
        if constexpr (requires(const T& t) { std::hash<T>{}(t); }) {
            std::unordered_map<T, int> position;
            position.reserve(m_arranged.size());
            for (size_t i = 0; i < m_arranged.size(); ++i) position.emplace(m_arranged[i], static_cast<int>(i));
            for (const T& o : objects)
                if (auto it = position.find(o); it != position.end()) indexes.push_back(it->second);
        } else {
            for (size_t i = 0; i < m_arranged.size(); ++i)
                if (std::find(objects.begin(), objects.end(), m_arranged[i]) != objects.end())
                    indexes.push_back(static_cast<int>(i));
        }
        return indexes;
    }

    bool selectObjects(const std::vector<T>& objects) { return setSelectionIndexes(indexesOf(objects)); }

    ValueForKey m_valueForKey;
    SetValueForKey m_setValueForKey;
    Filter m_filter;
    std::vector<T> m_content;
    std::vector<T> m_arranged;
};
