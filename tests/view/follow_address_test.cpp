// The address after --follow: the forms an operator types, and text that names no leader.
#include "view/follow_address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quadrimo {
namespace {

// One row: the text as typed and the address it must give, or no value where the text must be
// refused.
struct AddressCase {
    std::string text;
    std::optional<FollowAddress> expected;
};

TEST(FollowAddress, ReadsTheFormsAnOperatorTypes) {
    // The loop below passes 1023 as the default port, so a row whose text has no port expects
    // 1023. An IPv6 address with a port needs brackets: the bare "2001:db8::7" is all address, its
    // 7 no port. Rows in pairs hold the limits from both sides: port 65535 against 65536, and a
    // name of 253 characters against 254.
    const std::vector<AddressCase> cases = {
        {"192.168.1.20", FollowAddress{"192.168.1.20", 1023}},
        {"192.168.1.20:8080", FollowAddress{"192.168.1.20", 8080}},
        {"placar-quadra.local", FollowAddress{"placar-quadra.local", 1023}},
        {"Placar_2:1", FollowAddress{"Placar_2", 1}},
        {"localhost:65535", FollowAddress{"localhost", 65535}},
        {"  10.0.0.1:1023\t", FollowAddress{"10.0.0.1", 1023}},
        {"[::1]", FollowAddress{"::1", 1023}},
        {"[fe80::1:2]:9000", FollowAddress{"fe80::1:2", 9000}},
        {"::1", FollowAddress{"::1", 1023}},
        {"2001:db8::7", FollowAddress{"2001:db8::7", 1023}},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {":1023", std::nullopt},
        {"host:", std::nullopt},
        {"host:0", std::nullopt},
        {"host:65536", std::nullopt},
        {"host:123456", std::nullopt},
        {"host:+80", std::nullopt},
        {"host:80a", std::nullopt},
        {"host:-1", std::nullopt},
        {"ho st", std::nullopt},
        {"host/feed", std::nullopt},
        {"http://host", std::nullopt},
        {".host", std::nullopt},
        {"a..b", std::nullopt},
        {"h\xe9", std::nullopt},
        {"[::1", std::nullopt},
        {"[::1]x", std::nullopt},
        {"[::1]:", std::nullopt},
        {"[]", std::nullopt},
        {"[host]:80", std::nullopt},
        {"[1.2.3.4]", std::nullopt},
        {"1:2:3", std::nullopt},
        {"::1:80:", std::nullopt},
        {std::string(254, 'a'), std::nullopt},
        {std::string(253, 'a'), FollowAddress{std::string(253, 'a'), 1023}},
    };
    for (const AddressCase& c : cases) {
        // All rows share one expectation, so the trace tells which text failed.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_follow_address(c.text, 1023), c.expected);
    }
    // A default of 0 is no port either, so a valid host alone is refused.
    EXPECT_EQ(parse_follow_address("host", 0), std::nullopt) << "no port at all";
}

TEST(FollowAddress, NamesTheHostAsAHostHeaderDoes) {
    // The port is written even when it is 80. An IPv6 host is held without brackets and gets them
    // here, or its last group and the port would run together.
    EXPECT_EQ(host_header({"10.0.0.1", 1023}), "10.0.0.1:1023");
    EXPECT_EQ(host_header({"placar.local", 80}), "placar.local:80");
    EXPECT_EQ(host_header({"fe80::1", 1023}), "[fe80::1]:1023");
}

}  // namespace
}  // namespace quadrimo
