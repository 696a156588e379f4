/*
 * Holds the process-wide services pointer that SetSessionServices installs and the Get and Require
 * accessors read. It also supplies the base DiscoverFields, which always throws, so an
 * implementation that does not override it refuses field discovery.
 */
#include "session/SessionServices.h"

#include <stdexcept>

namespace quarnel {

namespace {
TSessionServices* gServices = nullptr;
}

TDiscoveryResult TSessionServices::DiscoverFields(const TMongoReaderSettings&,
                                                  const TDiscoverySettings&,
                                                  const TDiscoveryProgress&) {
    throw std::runtime_error("Field discovery needs a connection to a MongoDB server.");
}

TSessionServices* GetSessionServices() {
    return gServices;
}

void SetSessionServices(TSessionServices* services) {
    gServices = services;
}

TSessionServices& RequireSessionServices() {
    // Callers that need a connection get a reference, never a null pointer; with nothing installed
    // they get the shared message as an exception.
    if (!gServices) throw std::runtime_error(kNoSessionServicesMessage);
    return *gServices;
}

}  // namespace quarnel
