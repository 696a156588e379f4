// The scripted server of the MongoDB client's tests, for catalogue answers that the test
// server never gives (several listCollections batches).
#include "mongo/FakeMongoServer.cpp"  // NOLINT(bugprone-suspicious-include)
