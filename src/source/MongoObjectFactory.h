#pragma once
// The factories through which the rest of the program reaches the MongoDB side, and the
// process-wide slots that publish them.
#include <memory>

#include "source/MongoConnection.h"
#include "source/MongoLogon.h"
#include "source/MongoReader.h"

namespace quarnel {

// Owns the logon object (with its connection) and the catalogue bound to that connection.
class TMongoObjectFactory {
  public:
    TMongoObjectFactory();
    ~TMongoObjectFactory();
    TMongoObjectFactory(const TMongoObjectFactory&) = delete;
    TMongoObjectFactory& operator=(const TMongoObjectFactory&) = delete;

    TMongoConnection& GetConnection() { return logon_->GetConnection(); }
    TMongoDictionary& GetDictionary() { return *dictionary_; }
    TMongoLogon& GetLogon() { return *logon_; }

  private:
    // Declared in this order so that the catalogue is freed before the logon object.
    std::unique_ptr<TMongoLogon> logon_;
    std::unique_ptr<TMongoDictionary> dictionary_;
};

// Makes readers bound to a connection it does not own.
class TMongoConvertObjectFactory {
  public:
    explicit TMongoConvertObjectFactory(TMongoConnection& connection) : connection_(&connection) {}

    // A new reader over the connection; the caller owns it.
    std::unique_ptr<TMongoReader> CreateReader() const {
        return std::make_unique<TMongoReader>(*connection_);
    }
    TMongoConnection& GetConnection() const { return *connection_; }

  private:
    TMongoConnection* connection_;
};

}  // namespace quarnel
