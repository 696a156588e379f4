#include "session/SessionServices.h"

#include <stdexcept>

namespace quarnel {

namespace {
TSessionServices* gServices = nullptr;
}

TSessionServices* GetSessionServices() {
    return gServices;
}

void SetSessionServices(TSessionServices* services) {
    gServices = services;
}

TSessionServices& RequireSessionServices() {
    if (!gServices) throw std::runtime_error(kNoSessionServicesMessage);
    return *gServices;
}

}  // namespace quarnel
