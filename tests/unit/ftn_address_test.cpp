// FTN addresses as sysops write them, and everything that is not one.
#include <gtest/gtest.h>

#include <string>

#include "league/ftn_address.h"

namespace {

// Runs texts through ftn_address_parse: those that must parse are compared field by field and then
// as ftn_address_text writes them back, those that must be refused have to leave the FtnAddress
// passed in as it was, and ftn_address_same has to heed the point but not the domain.
struct Good {
    const char* text;
    uint16_t zone, net, node, point;
    const char* domain;
    const char* written;  // as the door writes it back
};

TEST(FtnAddress, ReadsEveryFormASysopWrites) {
    // The rows hold the limits and the tidying: a zone may reach 32767 and the other numbers
    // 65535, a point of 0 is not written back, leading zeros go, and FidoNet comes back as
    // fidonet.
    const Good cases[] = {
        {"21:1/100", 21, 1, 100, 0, "", "21:1/100"},
        {"21:1/100.12", 21, 1, 100, 12, "", "21:1/100.12"},
        {"21:1/100@fsxnet", 21, 1, 100, 0, "fsxnet", "21:1/100@fsxnet"},
        {"2:5020/1.65535@FidoNet", 2, 5020, 1, 65535, "fidonet", "2:5020/1.65535@fidonet"},
        {"32767:65535/65535", 32767, 65535, 65535, 0, "", "32767:65535/65535"},
        {"1:0/0", 1, 0, 0, 0, "", "1:0/0"},
        {"1:2/3.0", 1, 2, 3, 0, "", "1:2/3"},
        {"00021:00001/00100", 21, 1, 100, 0, "", "21:1/100"},
    };
    for (const Good& c : cases) {
        SCOPED_TRACE(c.text);
        FtnAddress address;
        ASSERT_TRUE(ftn_address_parse(c.text, address));
        EXPECT_EQ(address.zone, c.zone);
        EXPECT_EQ(address.net, c.net);
        EXPECT_EQ(address.node, c.node);
        EXPECT_EQ(address.point, c.point);
        EXPECT_EQ(address.domain, c.domain);
        EXPECT_EQ(ftn_address_text(address), c.written);
    }
}

TEST(FtnAddress, RefusesWhatIsNoAddress) {
    const char* cases[] = {
        "",           "21",           "21:1",          "21:1/",         ":1/100",        "0:1/100",
        "32768:1/1",  "21:65536/1",   "21:1/65536",    "21:1/100.65536", "21:1/100.",    "21:1/100@",
        "21:1/100@toolongdomain",     "21:1/100@fsx net",  "21:1/100@fsx/net", " 21:1/100",  "21:1/100 ",
        "-21:1/100",  "+21:1/100",    "21:-1/100",     "21:1/1e2",      "21:1/100.1.2",  "21:1/100@a@b",
        "999999:1/1", "21:1/100\n",   "21;1/100",      "21:1\\100",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        FtnAddress address;
        // No text in the list has zone 7, so storing the zone before a later error, as in
        // 21:1/100@a@b, would show.
        address.zone = 7;
        EXPECT_FALSE(ftn_address_parse(text, address));
        EXPECT_EQ(address.zone, 7) << "a refused address changed what was there";
    }
    FtnAddress address;
    // The length of 9 takes in the NUL after the 8 characters of a good address; passed as a plain
    // C string it would end before the NUL and parse.
    EXPECT_FALSE(ftn_address_parse(std::string_view("21:1/100\0", 9), address));
}

TEST(FtnAddress, TheSameBoardWhateverTheDomain) {
    FtnAddress a, b, c;
    ASSERT_TRUE(ftn_address_parse("21:1/100@fsxnet", a));
    ASSERT_TRUE(ftn_address_parse("21:1/100", b));
    ASSERT_TRUE(ftn_address_parse("21:1/100.1", c));
    EXPECT_TRUE(ftn_address_same(a, b));
    EXPECT_FALSE(ftn_address_same(a, c));
}

}  // namespace
