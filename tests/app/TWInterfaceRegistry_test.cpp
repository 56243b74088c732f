/*
 * Checks that a registry maps an interface name to a builder, runs that builder with the caller's
 * owner, and hands back the objects it made, or nothing for an unknown name. The objects can then
 * be found by name, by type or by both.
 */
#include "TWInterfaceRegistry.h"

#include <QWidget>

#include "TWAppTest.h"
#include "TWPanel.h"

namespace {

using TWInterfaceRegistryTest = TWAppTest;

TEST_F(TWInterfaceRegistryTest, InstantiateGivesTheTopLevelObjectsOrNothing)
{
    TWInterfaceRegistry registry;
    QObject* seenOwner = nullptr;
    registry.registerBuilder("Sheet", [&](QObject* owner) {
        seenOwner = owner;
        auto* panel = new TWPanel;
        panel->setObjectName("sheet");
        auto* controller = new QObject;
        controller->setObjectName("controller");
        // Neither object gets a parent, so the owner does not free them and the test ends with
        // deleteAll().
        return TWInterfaceObjects{{panel, controller}};
    });

    EXPECT_FALSE(registry.instantiate("NoSuchInterface", nullptr).has_value());
    EXPECT_FALSE(registry.hasInterface("NoSuchInterface"));

    QObject owner;
    std::optional<TWInterfaceObjects> objects = registry.instantiate("Sheet", &owner);
    ASSERT_TRUE(objects.has_value());
    EXPECT_EQ(&owner, seenOwner);
    ASSERT_EQ(2u, objects->objects.size());
    EXPECT_NE(nullptr, objects->object<TWPanel>("sheet"));
    EXPECT_EQ(objects->objects[1], objects->object("controller"));
    // The name matches but the object is a plain QObject, so the typed lookup gives null.
    EXPECT_EQ(nullptr, objects->object<TWPanel>("controller"));
    EXPECT_EQ(objects->objects[0], objects->first<TWPanel>());
    objects->deleteAll();
}

TEST_F(TWInterfaceRegistryTest, TheStandardRegistryKnowsTheApplicationsInterfaces)
{
    EXPECT_TRUE(TWInterfaceRegistry::standard().hasInterface("Preferences"));
    EXPECT_FALSE(TWInterfaceRegistry::standard().instantiate("MainMenu-typo", nullptr).has_value());
}

}  // namespace
