/*
 * Checks key-based change notices on an object derived from Observable. A setter wraps its
 * assignment in willChangeValueForKey() and didChangeValueForKey(), and observers of the key are
 * told first, followed by those of the keys that keysAffectedBy() derives from it. The tokens
 * follow the same ownership rules as those of the notification centre, including removal, or
 * destruction of the object, during delivery.
 */
#include "FeObservable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class Person : public fe::Observable {
public:
    void setFirstName(const std::string& name)
    {
        // Setting an equal value returns before either notice, so observers hear only real
        // changes.
        if (name == m_firstName) return;
        willChangeValueForKey("firstName");
        m_firstName = name;
        // Nothing after this may touch a member, since an observer is allowed to destroy the
        // object during the notice.
        didChangeValueForKey("firstName");
    }

protected:
    std::vector<std::string> keysAffectedBy(const std::string& key) const override
    {
        // The order of this list is the order in which the dependent keys are announced.
        if (key == "firstName") return {"fullName", "initials"};
        return {};
    }

private:
    std::string m_firstName;
};

// The full name is registered first but heard second: the changed key goes before its dependents
// whatever the order of registration. The observer of lastName stays silent.
TEST(FeObservable, AnnouncesTheKeyThenItsDependentKeys)
{
    Person person;
    std::vector<std::string> heard;
    auto record = [&](fe::Observable& object, const std::string& key) {
        EXPECT_EQ(&person, &object);
        heard.push_back(key);
    };
    fe::ObserverToken full = person.observeValue("fullName", record);
    fe::ObserverToken first = person.observeValue("firstName", record);
    fe::ObserverToken initials = person.observeValue("initials", record);
    fe::ObserverToken other = person.observeValue("lastName", record);

    person.setFirstName("Ada");
    EXPECT_EQ((std::vector<std::string>{"firstName", "fullName", "initials"}), heard);

    heard.clear();
    person.setFirstName("Ada");  // unchanged: the setter announces nothing
    EXPECT_TRUE(heard.empty());
}

TEST(FeObservable, ObserversOfOneKeyRunInRegistrationOrderAndMaySkipEachOther)
{
    Person person;
    std::vector<std::string> heard;
    // Declared ahead of the first observer, whose handler resets it before its turn comes.
    fe::ObserverToken second;
    fe::ObserverToken first = person.observeValue("firstName", [&](fe::Observable&, const std::string&) {
        heard.push_back("first");
        second.reset();
    });
    second = person.observeValue("firstName", [&](fe::Observable&, const std::string&) { heard.push_back("second"); });
    person.setFirstName("Ada");
    EXPECT_EQ((std::vector<std::string>{"first"}), heard);
    EXPECT_TRUE(person.hasObservers());
    first.reset();
    EXPECT_FALSE(person.hasObservers());
}

TEST(FeObservable, ObjectDestroyedByItsObserverStopsDelivery)
{
    auto person = std::make_unique<Person>();
    std::vector<std::string> heard;
    fe::ObserverToken first = person->observeValue("firstName", [&](fe::Observable&, const std::string& key) {
        // The key is recorded before the object that is announcing it goes away.
        heard.push_back(key);
        person.reset();
    });
    fe::ObserverToken dependent =
        person->observeValue("fullName", [&](fe::Observable&, const std::string& key) { heard.push_back(key); });
    person->setFirstName("Ada");
    // fullName would have been next, but its observer went with the object.
    EXPECT_EQ((std::vector<std::string>{"firstName"}), heard);
    EXPECT_FALSE(dependent.isActive());
}

TEST(FeObservable, TokenOutlivesTheObject)
{
    // Declared outside the inner scope so that it is still there once the object has been
    // destroyed.
    fe::ObserverToken token;
    {
        Person person;
        token = person.observeValue("firstName", [](fe::Observable&, const std::string&) {});
    }
    EXPECT_FALSE(token.isActive());
    token.reset();
}

}  // namespace
