/*
 * Checks how a notification centre picks, orders and drops its observers. addObserver() returns a
 * token that owns the registration: resetting or destroying it removes the observer, so the tests
 * keep each token in a variable for as long as it should hear posts. post() calls the handlers
 * before it returns, which lets the tests compare a list of what was heard right away. Several
 * tests change the registrations, or destroy the centre, from inside a handler.
 */
#include "FeNotificationCenter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using fe::Notification;
using fe::NotificationCenter;
using fe::ObserverToken;

// A null object accepts any sender and an empty name accepts any notification. A post without a
// sender reaches only the observers that have no object filter.
TEST(FeNotificationCenter, DeliversInRegistrationOrderThroughTheObjectFilter)
{
    NotificationCenter center;
    // Only the addresses matter; they serve as two distinct senders.
    int first = 0, second = 0;
    std::vector<std::string> heard;
    auto record = [&](const std::string& who) {
        return [&heard, who](const Notification& n) { heard.push_back(who + ":" + n.name); };
    };
    ObserverToken any = center.addObserver("changed", nullptr, record("any"));
    ObserverToken onlyFirst = center.addObserver("changed", &first, record("first"));
    ObserverToken everything = center.addObserver("", nullptr, record("all"));
    ObserverToken onlySecond = center.addObserver("changed", &second, record("second"));

    center.post("changed", &first);
    EXPECT_EQ((std::vector<std::string>{"any:changed", "first:changed", "all:changed"}), heard);

    heard.clear();
    center.post("changed", &second);
    EXPECT_EQ((std::vector<std::string>{"any:changed", "all:changed", "second:changed"}), heard);

    heard.clear();
    center.post("created", &first);
    EXPECT_EQ((std::vector<std::string>{"all:created"}), heard);

    heard.clear();
    center.post("changed");
    EXPECT_EQ((std::vector<std::string>{"any:changed", "all:changed"}), heard);
}

TEST(FeNotificationCenter, PassesObjectAndUserInfo)
{
    NotificationCenter center;
    int sender = 0;
    // Holds a copy, so the contents can be checked after post() has returned.
    Notification received;
    ObserverToken token = center.addObserver("n", nullptr, [&](const Notification& n) { received = n; });
    center.post("n", &sender, fe::Dictionary{{"font", fe::Value("Sans")}});
    EXPECT_EQ(&sender, received.object);
    EXPECT_EQ(fe::Value("Sans"), received.userInfo["font"]);
}

TEST(FeNotificationCenter, ObserverAddedDuringPostHearsOnlyTheNextPost)
{
    NotificationCenter center;
    std::vector<std::string> heard;
    ObserverToken late;
    ObserverToken adder = center.addObserver("n", nullptr, [&](const Notification&) {
        heard.push_back("adder");
        // Without this check the second post would replace the late observer while delivery is
        // under way, and it would not be heard as expected.
        if (!late.isActive())
            late = center.addObserver("n", nullptr, [&](const Notification&) { heard.push_back("late"); });
    });
    center.post("n");
    EXPECT_EQ((std::vector<std::string>{"adder"}), heard);
    center.post("n");
    EXPECT_EQ((std::vector<std::string>{"adder", "adder", "late"}), heard);
}

// In the first post the remover drops the victim before its turn, and self runs once and leaves.
// The second post finds only the remover, which gives three entries and a count of 1.
TEST(FeNotificationCenter, ObserverRemovedDuringPostIsSkipped)
{
    NotificationCenter center;
    std::vector<std::string> heard;
    ObserverToken victim;
    ObserverToken self;
    ObserverToken remover = center.addObserver("n", nullptr, [&](const Notification&) {
        heard.push_back("remover");
        victim.reset();
    });
    self = center.addObserver("n", nullptr, [&](const Notification&) {
        heard.push_back("self");
        self.reset();  // removing itself while it runs
    });
    victim = center.addObserver("n", nullptr, [&](const Notification&) { heard.push_back("victim"); });

    center.post("n");
    center.post("n");
    EXPECT_EQ((std::vector<std::string>{"remover", "self", "remover"}), heard);
    EXPECT_EQ(1u, center.observerCount());
}

TEST(FeNotificationCenter, TokenRemovesItsObserverWhenDestroyedOrMoved)
{
    NotificationCenter center;
    int calls = 0;
    {
        ObserverToken token = center.addObserver("n", nullptr, [&](const Notification&) { ++calls; });
        ObserverToken moved = std::move(token);
        // Ownership has passed on, so destroying the emptied token must not remove the observer;
        // only the end of the moved one does.
        EXPECT_FALSE(token.isActive());
        center.post("n");
        EXPECT_EQ(1u, center.observerCount());
    }
    center.post("n");
    EXPECT_EQ(1, calls);
    EXPECT_EQ(0u, center.observerCount());
}

// A token may be held longer than the centre it came from, so it has to notice that the centre is
// gone.
TEST(FeNotificationCenter, TokenOutlivesItsCentre)
{
    ObserverToken token;
    {
        NotificationCenter center;
        token = center.addObserver("n", nullptr, [](const Notification&) {});
        EXPECT_TRUE(token.isActive());
    }
    EXPECT_FALSE(token.isActive());
    token.reset();  // a no-op, not a crash
}

TEST(FeNotificationCenter, CentreDestroyedByAnObserverSkipsTheRest)
{
    // Held by pointer so that a handler can destroy it while its post() is still on the stack.
    // After each handler, delivery must therefore make sure the centre still exists before going
    // on.
    auto center = std::make_unique<NotificationCenter>();
    std::vector<std::string> heard;
    ObserverToken killer = center->addObserver("n", nullptr, [&](const Notification&) {
        heard.push_back("killer");
        center.reset();
    });
    ObserverToken later = center->addObserver("n", nullptr, [&](const Notification&) { heard.push_back("later"); });
    center->post("n");
    EXPECT_EQ((std::vector<std::string>{"killer"}), heard);
    EXPECT_FALSE(later.isActive());
}

}  // namespace
