/*
 * Tests the picking of one address from the resolved list or, when that holds nothing but loopback
 * or is empty, from the interface list. A fixed table feeds choose_local_address through addrs.
 * The other test asks the running machine, so it checks only the form of the result.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>

#include "display/local_ip.h"

namespace quadrimo {
namespace {

std::vector<platform::Ipv4Address> addrs(std::initializer_list<const char*> list) {
    std::vector<platform::Ipv4Address> out;
    for (const char* s : list) {
        in_addr a{};
        inet_pton(AF_INET, s, &a);
        platform::Ipv4Address octets;
        std::memcpy(octets.data(), &a, octets.size());
        out.push_back(octets);
    }
    return out;
}

TEST(ChooseLocalAddress, TheLastReachableAddressWins) {
    struct Case {
        std::vector<platform::Ipv4Address> resolved, interfaces;
        std::string expected;
    } cases[] = {
        {addrs({"192.168.1.10", "10.0.0.5"}), addrs({"172.16.0.1"}), "10.0.0.5"},
        {addrs({"192.168.1.10", "127.0.1.1"}), addrs({"172.16.0.1"}), "192.168.1.10"},
        {addrs({"127.0.1.1"}), addrs({"127.0.0.1", "192.168.1.20", "10.1.2.3"}), "10.1.2.3"},
        {addrs({}), addrs({"10.1.2.3", "127.0.0.1"}), "10.1.2.3"},
        {addrs({"127.0.0.1"}), addrs({"127.0.0.1"}), ""},
        {addrs({}), addrs({}), ""},
        {addrs({"10.0.0.200", "1.2.3.4"}), addrs({}), "1.2.3.4"},
        {addrs({"0.0.0.0"}), addrs({}), "0.0.0.0"},
        {addrs({"255.254.0.9"}), addrs({}), "255.254.0.9"},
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
