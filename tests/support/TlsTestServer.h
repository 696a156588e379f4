#pragma once
// The TLS listeners of the test servers (scripts/test-server.sh): one that asks nothing of the
// client and one that requires a client certificate, with the CA and certificates made for
// them. The server certificate names "localhost" only.
#include <string>

#include "support/TestServer.h"

namespace quarnel::test {

struct TlsTestServers {
    ServerAddress tls;        // localhost, server certificate only
    ServerAddress tlsClient;  // localhost, client certificate required
    std::string files;        // folder of the PEM files

    std::string ca() const { return files + "/ca.pem"; }
    std::string otherCa() const { return files + "/other-ca.pem"; }
    // The client certificate and its key in one file.
    std::string clientBundle() const { return files + "/client-bundle.pem"; }
};

// Fails the calling test (fatal) when the fixture started no TLS listeners.
const TlsTestServers& GetTlsTestServers();

}  // namespace quarnel::test

// Skips the calling test unless it runs against FerretDB: the TLS listeners are FerretDB
// instances (mongo-java-server's launcher has none).
#define QUARNEL_SKIP_WITHOUT_TLS_SERVER()                                                  \
    do {                                                                                   \
        if (!::quarnel::test::GetTestServers().IsFerretDB())                               \
            GTEST_SKIP() << ::quarnel::test::GetTestServers().name                         \
                         << " has no TLS listener here: TLS is tested against FerretDB's"; \
    } while (0)
