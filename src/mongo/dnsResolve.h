#pragma once
// DNS look-ups that the system's name resolution does not offer: the SRV and TXT records behind
// a mongodb+srv:// connection string, and the addresses of the hosts those records name. Done
// through c-ares, with the system's resolver configuration or with chosen name servers.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "mongo/simpleSock.h"

namespace quarnel {

class EDnsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct TSrvRecord {
    std::string Target;
    std::uint16_t Port = 0;
    std::uint16_t Priority = 0;
    std::uint16_t Weight = 0;
};

class TDnsResolver {
  public:
    // `servers`: empty for the system's configuration, else name servers as
    // "127.0.0.1:5353,[::1]:53" (then only DNS is asked, not the hosts file). `timeoutMs`
    // bounds each try; two tries are made per server.
    explicit TDnsResolver(std::string servers = {}, int timeoutMs = 5000);

    // The SRV records of the name. EDnsError "no SRV record for NAME (reason)" when there are
    // none or the look-up fails.
    std::vector<TSrvRecord> LookupSrv(const std::string& name) const;
    // The TXT records of the name, each record's strings joined; none when the name has none.
    // EDnsError when the look-up itself fails.
    std::vector<std::string> LookupTxt(const std::string& name) const;
    // The addresses of a host (IPv4 and IPv6) with the port set; none for an unknown host.
    std::vector<TSocketAddress> LookupHost(const std::string& host, std::uint16_t port) const;

    const std::string& Servers() const { return servers_; }

  private:
    std::string servers_;
    int timeoutMs_;
};

}  // namespace quarnel
