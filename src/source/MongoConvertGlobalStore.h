#pragma once
// The process-wide Mongo convert object factory (makes readers): filled at start-up, not
// owned, not cleared.
namespace quarnel {

class TMongoConvertObjectFactory;

void SetMongoConvertObjectFactory(TMongoConvertObjectFactory* factory);
TMongoConvertObjectFactory* GetMongoConvertObjectFactory();

}  // namespace quarnel
