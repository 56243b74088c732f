#include "TLSettingProxy.h"

#include "FeKeyedArchive.h"
#include "TLESetting.h"

fe::Value TLSettingProxy::valueForKey(const std::string& key) const
{
    TLESetting* setting = TLESetting::findFirstByName(key);
    return setting ? setting->valueAsObject() : fe::Value();
}

void TLSettingProxy::setValue(const fe::Value& value, const std::string& key)
{
    TLESetting* setting = TLESetting::findFirstByName(key);
    if (!setting) {
        // A binding clearing a value that was never stored must not leave an empty row behind.
        if (value.isNull()) return;
        setting = TLESetting::create({{"name", key}});
    }
    if (setting->valueAsObject() == value) return;
    // Archived before the change is announced: an object no setting can hold raises here.
    fe::Data archive = fe::KeyedArchive::archiveObject(value);
    willChangeValueForKey(key);
    setting->setValue(std::move(archive));
    setting->save();
    didChangeValueForKey(key);
}
