/*
 * Keeps four process-wide slots, two factory pointers and two flags, in one static Stores reached
 * through S(). Each getter and setter touches only its own slot and never takes ownership.
 */
#include "util/GlobalStores.h"

namespace quarnel {

namespace {

struct Stores {
    TBrevandSessionObjectFactory* sessionObjectFactory = nullptr;
    bool dateTimeFieldsAsText = false;
    TDBObjectFactory* targetDBObjectFactory = nullptr;
    bool guiMode = false;
};

// Created on first use, so every slot reads null or false until its setter runs.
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
TDBObjectFactory* GetTargetDBObjectFactory() {
    return S().targetDBObjectFactory;
}
void SetTargetDBObjectFactory(TDBObjectFactory* f) {
    S().targetDBObjectFactory = f;
}
bool IsGUIMode() {
    return S().guiMode;
}
void SetGUIModeFlag(bool value) {
    S().guiMode = value;
}

}  // namespace quarnel
