#include "util/GlobalStores.h"

namespace quarnel {

namespace {

struct Stores {
    TBrevandSessionObjectFactory* sessionObjectFactory = nullptr;
    bool dateTimeFieldsAsText = false;
    TMongoObjectFactory* mongoObjectFactory = nullptr;
    TDBObjectFactory* targetDBObjectFactory = nullptr;
    TMongoConvertObjectFactory* mongoConvertObjectFactory = nullptr;
    TDBConvertObjectFactory* dbConvertObjectFactory = nullptr;
    bool guiMode = false;
};

Stores& S() {
    static Stores stores;
    return stores;
}

}  // namespace

TBrevandSessionObjectFactory* GetSessionObjectFactory() {
    return S().sessionObjectFactory;
}
void SetSessionObjectFactory(TBrevandSessionObjectFactory* f) {
    S().sessionObjectFactory = f;
}
bool GetDateTimeFieldsAsText() {
    return S().dateTimeFieldsAsText;
}
void SetDateTimeFieldsAsText(bool value) {
    S().dateTimeFieldsAsText = value;
}
TMongoObjectFactory* GetMongoObjectFactory() {
    return S().mongoObjectFactory;
}
void SetMongoObjectFactory(TMongoObjectFactory* f) {
    S().mongoObjectFactory = f;
}
TDBObjectFactory* GetTargetDBObjectFactory() {
    return S().targetDBObjectFactory;
}
void SetTargetDBObjectFactory(TDBObjectFactory* f) {
    S().targetDBObjectFactory = f;
}
TDBObjectFactory* GetSourceDBObjectFactory() {
    return nullptr;
}
TMongoConvertObjectFactory* GetMongoConvertObjectFactory() {
    return S().mongoConvertObjectFactory;
}
void SetMongoConvertObjectFactory(TMongoConvertObjectFactory* f) {
    S().mongoConvertObjectFactory = f;
}
TDBConvertObjectFactory* GetDBConvertObjectFactory() {
    return S().dbConvertObjectFactory;
}
void SetDBConvertObjectFactory(TDBConvertObjectFactory* f) {
    S().dbConvertObjectFactory = f;
}
bool IsGUIMode() {
    return S().guiMode;
}
void SetGUIModeFlag(bool value) {
    S().guiMode = value;
}

}  // namespace quarnel
