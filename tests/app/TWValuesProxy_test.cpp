/*
 * Checks a proxy that stands between an editor and a key-value target in two modes. The immediate
 * one writes to the target at once and keeps the old values for revert; the deferred one collects
 * new values until save. Both need a target before a value is set, and each refuses the other's
 * closing call.
 */
#include "TWValuesProxy.h"

#include <gtest/gtest.h>

#include "FeException.h"

namespace {

// In-memory target. Setting null erases the key, so a test can tell a cleared key from one holding
// a value by its count.
class Record : public TWKeyValueCoding {
public:
    fe::Value valueForKey(const std::string& key) const override
    {
        auto it = values.find(key);
        return it == values.end() ? fe::Value() : it->second;
    }
    void setValueForKey(const fe::Value& value, const std::string& key) override
    {
        if (value.isNull())
            values.erase(key);
        else
            values[key] = value;
    }
    fe::Dictionary values;
};

std::string raisedReason(const std::function<void()>& f)
{
    try {
        f();
    } catch (const fe::InternalInconsistency& e) {
        return e.reason();
    }
    // An ordinary return value, so a call that fails to raise shows up as a text mismatch.
    // Exceptions of other types pass through.
    return "(nothing raised)";
}

TEST(TWValuesProxy, ImmediateModeWritesAtOnceAndRevertRestoresTheFirstOldValue)
{
    auto record = std::make_shared<Record>();
    record->values["name"] = "Checking";
    TWValuesProxy proxy;
    proxy.setTarget(record);

    proxy.setValueForKey("Savings", "name");
    proxy.setValueForKey("Brokerage", "name");
    proxy.setValueForKey(42, "number");  // had no value: nil is saved
    EXPECT_EQ(fe::Value("Brokerage"), record->values["name"]);
    EXPECT_EQ(fe::Value("Brokerage"), proxy.valueForKey("name"));

    proxy.revert();
    EXPECT_EQ(fe::Value("Checking"), record->values["name"]);
    // The saved old value was null, and writing it back makes Record erase the key.
    EXPECT_EQ(0u, record->values.count("number"));
    // revert does not reset: the old values are still held.
    EXPECT_EQ(2u, proxy.savedValues().size());
    proxy.reset();
    EXPECT_TRUE(proxy.savedValues().empty());
}

TEST(TWValuesProxy, DeferredModeWaitsForSave)
{
    auto record = std::make_shared<Record>();
    record->values["name"] = "Checking";
    TWDeferSetValuesProxy proxy;
    proxy.setTarget(record);

    proxy.setValueForKey("Savings", "name");
    proxy.setValueForKey(fe::Value(), "memo");
    EXPECT_EQ(fe::Value("Checking"), record->values["name"]);
    EXPECT_EQ(fe::Value("Checking"), proxy.valueForKey("name"));  // reads go to the target

    // Put into the target behind the proxy's back, after null was collected for "memo". Save must
    // treat that null as a value to write, not as nothing to do.
    record->values["memo"] = "old";
    proxy.save();
    EXPECT_EQ(fe::Value("Savings"), record->values["name"]);
    EXPECT_EQ(0u, record->values.count("memo"));  // the collected nil clears it
    EXPECT_EQ(2u, proxy.savedValues().size());
}

TEST(TWValuesProxy, ChangesAreAnnouncedOnTheProxy)
{
    auto record = std::make_shared<Record>();
    for (bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "deferred" : "immediate");
        std::unique_ptr<TWValuesProxy> proxy =
            deferred ? std::make_unique<TWDeferSetValuesProxy>() : std::make_unique<TWValuesProxy>();
        proxy->setTarget(record);
        std::vector<std::string> heard;
        fe::ObserverToken token = proxy->observeValue("name", [&](fe::Observable&, const std::string& key) { heard.push_back(key); });
        proxy->setValueForKey("X", "name");
        proxy->setValueForKey("Y", "other");
        // Holds in deferred mode too, where no save has happened: the announcement comes with the
        // set, and only for the observed key.
        EXPECT_EQ(std::vector<std::string>{"name"}, heard);
    }
}

TEST(TWValuesProxy, MisuseRaisesTheFixedTexts)
{
    TWValuesProxy immediate;
    EXPECT_EQ("_target != nil", raisedReason([&] { immediate.setValueForKey(1, "a"); }));
    EXPECT_EQ("can't save when not in deferSet mode", raisedReason([&] { immediate.save(); }));
    TWDeferSetValuesProxy deferred;
    EXPECT_EQ("can't revert when in deferSet mode", raisedReason([&] { deferred.revert(); }));
    // Reading without a target gives null, while writing without one raises.
    EXPECT_TRUE(immediate.valueForKey("a").isNull());
}

}  // namespace
