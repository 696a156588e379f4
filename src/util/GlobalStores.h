#pragma once
// Process-wide references to objects that the application object owns, published while it is
// made, for the lower libraries to reach. The stores never own what they hold; a slot stays
// empty until the library that makes its object exists.
namespace quarnel {

class TBrevandSessionObjectFactory;
class TMongoObjectFactory;
class TDBObjectFactory;
class TMongoConvertObjectFactory;
class TDBConvertObjectFactory;

// UConvertGlobalStore
TBrevandSessionObjectFactory* GetSessionObjectFactory();
void SetSessionObjectFactory(TBrevandSessionObjectFactory* factory);
bool GetDateTimeFieldsAsText();
void SetDateTimeFieldsAsText(bool value);

// UMongoGlobalStore (defined by the source library)
TMongoObjectFactory* GetMongoObjectFactory();
void SetMongoObjectFactory(TMongoObjectFactory* factory);

// UDBGlobalStore: the target factory; the source slot stays empty in this product.
TDBObjectFactory* GetTargetDBObjectFactory();
void SetTargetDBObjectFactory(TDBObjectFactory* factory);
TDBObjectFactory* GetSourceDBObjectFactory();

// UMongoConvertGlobalStore (defined by the source library)
TMongoConvertObjectFactory* GetMongoConvertObjectFactory();
void SetMongoConvertObjectFactory(TMongoConvertObjectFactory* factory);

// UDBConvertGlobalStore
TDBConvertObjectFactory* GetDBConvertObjectFactory();
void SetDBConvertObjectFactory(TDBConvertObjectFactory* factory);

// True while an application object exists and runs the window mode.
bool IsGUIMode();
void SetGUIModeFlag(bool value);

}  // namespace quarnel
