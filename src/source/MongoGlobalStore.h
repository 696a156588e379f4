#pragma once
// The process-wide MongoDB object factory: filled at start-up, not owned, not cleared.
namespace quarnel {

class TMongoObjectFactory;

void SetMongoObjectFactory(TMongoObjectFactory* factory);
TMongoObjectFactory* GetMongoObjectFactory();

}  // namespace quarnel
