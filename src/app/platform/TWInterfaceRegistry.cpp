/*
 * Maps interface names to builder functions and runs the builder on each instantiate, so every
 * call asks for a new set of objects.
 */
#include "TWInterfaceRegistry.h"

#include <QPointer>

QObject* TWInterfaceObjects::object(const QString& name) const
{
    for (QObject* o : objects)
        if (o->objectName() == name) return o;
    return nullptr;
}

void TWInterfaceObjects::deleteAll()
{
    // One object may own another (a controller its panel): delete only what is still alive.
    std::vector<QPointer<QObject>> alive(objects.begin(), objects.end());
    // A QPointer turns null when its object dies, so one already deleted by its owner is a
    // harmless delete of null.
    for (QPointer<QObject>& o : alive) delete o.data();
    objects.clear();
}

TWInterfaceRegistry& TWInterfaceRegistry::standard()
{
    static TWInterfaceRegistry* sRegistry = [] {
        auto* registry = new TWInterfaceRegistry;
        // Registration must use the reference passed in; calling standard() from there would
        // re-enter this unfinished initialisation.
        TWRegisterStandardInterfaces(*registry);
        return registry;
    }();
    return *sRegistry;
}

void TWInterfaceRegistry::registerBuilder(const std::string& name, Builder builder)
{
    // Registering a name again replaces its builder.
    m_builders[name] = std::move(builder);
}

bool TWInterfaceRegistry::hasInterface(const std::string& name) const { return m_builders.count(name) != 0; }

std::optional<TWInterfaceObjects> TWInterfaceRegistry::instantiate(const std::string& name, QObject* owner) const
{
    auto it = m_builders.find(name);
    if (it == m_builders.end()) return std::nullopt;
    return it->second(owner);
}
