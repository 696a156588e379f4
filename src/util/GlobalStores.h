#pragma once
// Process-wide references to objects that the application object owns, published while it is
// made, for the lower libraries to reach. The stores never own what they hold; a slot stays
// empty until the library that makes its object exists. The MongoDB object factory's slot lives
// with the factory (source/MongoGlobalStore.h).
namespace quarnel {

class TBrevandSessionObjectFactory;
class TDBObjectFactory;

// UConvertGlobalStore
TBrevandSessionObjectFactory* GetSessionObjectFactory();
void SetSessionObjectFactory(TBrevandSessionObjectFactory* factory);
bool GetDateTimeFieldsAsText();
void SetDateTimeFieldsAsText(bool value);

// UDBGlobalStore: the target factory.
TDBObjectFactory* GetTargetDBObjectFactory();
void SetTargetDBObjectFactory(TDBObjectFactory* factory);

// True while an application object exists and runs the window mode.
bool IsGUIMode();
void SetGUIModeFlag(bool value);

}  // namespace quarnel
