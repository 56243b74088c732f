#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

// The top-level objects one interface built: panels, windows, controllers, proxies, named by
// their objectName. Widgets are parented to the owner when it is a widget; otherwise the caller
// owns the objects without a parent (deleteAll frees them).
struct TWInterfaceObjects {
    std::vector<QObject*> objects;

    QObject* object(const QString& name) const;
    template <class T>
    T* object(const QString& name) const
    {
        return qobject_cast<T*>(object(name));
    }
    template <class T>
    T* first() const
    {
        for (QObject* o : objects)
            if (auto* typed = qobject_cast<T*>(o)) return typed;
        return nullptr;
    }
    void deleteAll();
};

// Interfaces by name, in place of loading interface files: each name has one builder, written in
// code, which makes the objects and connects them to the owner (its "File's Owner"). Builders make
// their tables through the interface path of PXGeneralTableView (fromInterface, then awakeFromNib).
// Main thread only.
class TWInterfaceRegistry {
public:
    using Builder = std::function<TWInterfaceObjects(QObject* owner)>;

    // The application's registry, with every standard interface registered on first use.
    static TWInterfaceRegistry& standard();

    void registerBuilder(const std::string& name, Builder builder);
    bool hasInterface(const std::string& name) const;
    // The top-level objects of the named interface, or nothing for an unknown name.
    std::optional<TWInterfaceObjects> instantiate(const std::string& name, QObject* owner) const;

private:
    std::map<std::string, Builder> m_builders;
};

// Registers the application's own interfaces (TWStandardInterfaces.cpp lists them).
void TWRegisterStandardInterfaces(TWInterfaceRegistry& registry);
