#pragma once
// A small DNS server on a loopback UDP port for SRV, TXT and A records set by the test; other
// names get "no such domain", other record types of known names an empty answer.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quarnel::test {

class FakeDnsServer {
  public:
    FakeDnsServer();
    ~FakeDnsServer();
    FakeDnsServer(const FakeDnsServer&) = delete;
    FakeDnsServer& operator=(const FakeDnsServer&) = delete;

    // "127.0.0.1:port", as name servers are given to the resolver.
    std::string Address() const;

    void AddSrv(const std::string& name, std::uint16_t priority, std::uint16_t weight,
                std::uint16_t port, const std::string& target);
    // One TXT record made of these strings.
    void AddTxt(const std::string& name, const std::vector<std::string>& strings);
    void AddA(const std::string& name, const std::string& ipv4);
    int Queries() const { return queries_; }

  private:
    struct Record {
        std::uint16_t type;
        std::string rdata;
    };
    void Run();
    std::string Answer(const std::string& query);

    int fd_ = -1;
    int wake_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<Record>> records_;  // by lower-case name
    std::atomic<int> queries_{0};
    std::thread thread_;
};

}  // namespace quarnel::test
