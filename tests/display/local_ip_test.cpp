#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "display/local_ip.h"

namespace quadrimo {
namespace {

std::vector<in_addr> addrs(std::initializer_list<const char*> list) {
    std::vector<in_addr> out;
    for (const char* s : list) {
        in_addr a{};
        inet_pton(AF_INET, s, &a);
        out.push_back(a);
    }
    return out;
}

TEST(ChooseLocalAddress, TheLastReachableAddressWins) {
    struct Case {
        std::vector<in_addr> resolved, interfaces;
        std::string expected;
    } cases[] = {
        {addrs({"192.168.1.10", "10.0.0.5"}), addrs({"172.16.0.1"}), "10.0.0.5"},
        {addrs({"192.168.1.10", "127.0.1.1"}), addrs({"172.16.0.1"}), "192.168.1.10"},
        {addrs({"127.0.1.1"}), addrs({"127.0.0.1", "192.168.1.20", "10.1.2.3"}), "10.1.2.3"},
        {addrs({}), addrs({"10.1.2.3", "127.0.0.1"}), "10.1.2.3"},
        {addrs({"127.0.0.1"}), addrs({"127.0.0.1"}), ""},
        {addrs({}), addrs({}), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(choose_local_address(c.resolved, c.interfaces), c.expected);
}

TEST(LocalAddress, IsEmptyOrAReachableDottedQuad) {
    std::string ip = local_address();
    if (ip.empty()) GTEST_SKIP() << "this host has no address other than loopback";
    in_addr a{};
    ASSERT_EQ(inet_pton(AF_INET, ip.c_str(), &a), 1) << ip;
    EXPECT_NE(ntohl(a.s_addr) >> 24, 127u) << ip;
}

}  // namespace
}  // namespace quadrimo
