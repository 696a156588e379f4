/*
 * Builds the logon object before the catalogue over its connection, and keeps one process-wide
 * factory pointer that it does not own, set by SetMongoObjectFactory and read by
 * GetMongoObjectFactory.
 */
#include "source/MongoObjectFactory.h"

#include "source/MongoGlobalStore.h"

namespace quarnel {
namespace {

// Null until SetMongoObjectFactory is called.
TMongoObjectFactory* gMongoObjectFactory = nullptr;

}  // namespace

TMongoObjectFactory::TMongoObjectFactory()
    : logon_(std::make_unique<TMongoLogon>()),
      dictionary_(std::make_unique<TMongoDictionary>(logon_->GetConnection())) {}

TMongoObjectFactory::~TMongoObjectFactory() = default;

void SetMongoObjectFactory(TMongoObjectFactory* factory) {
    gMongoObjectFactory = factory;
}
TMongoObjectFactory* GetMongoObjectFactory() {
    return gMongoObjectFactory;
}

}  // namespace quarnel
