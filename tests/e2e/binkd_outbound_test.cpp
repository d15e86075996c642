// What the league hands to the mailer is what the mailer sends: a member
// board's file and flow line, written by the league's outbound code, are
// carried by a real binkd poll to a hub's binkd on this machine, arrive
// whole in the hub's secure inbound, and are gone from the member's
// outbound afterwards (the "^" of the line). Skipped without binkd.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "league/bso_outbound.h"
#include "league/league_inbound.h"
#include "support/binkd_board.h"
#include "support/scratch_dir.h"

namespace {

TEST(BinkdOutbound, AFileAndFlowLineWrittenByTheLeagueAreWhatBinkdSends) {
    if (!binkd_installed()) GTEST_SKIP() << "binkd is not installed";
    ScratchDir dir;
    const int hub_port = free_loopback_port(), member_port = free_loopback_port();
    ASSERT_GT(hub_port, 0);
    ASSERT_GT(member_port, 0);
    BinkdBoard hub, member;
    hub.make(dir.file("hub"), "hub", "21:1/100", hub_port, {{"21:1/101", member_port, "LEAGUE"}});
    member.make(dir.file("member"), "member", "21:1/101", member_port, {{"21:1/100", hub_port, "LEAGUE"}});

    StartedProcess server{start_binkd_server(hub, 10000)};
    ASSERT_GT(server.pid, 0) << read_file(hub.log);

    FtnAddress hub_address;
    ASSERT_TRUE(ftn_address_parse("21:1/100@fidonet", hub_address));
    std::string bytes("VTRLEAGUE\0\1\2 the month's standing\n", 35);
    BsoResult sent = bso_send_file(member.outbound, 21, hub_address, bso_board_prefix(hub_address), "KLG", bytes);
    ASSERT_EQ(sent.status, BsoStatus::OK) << bso_status_text(sent.status);
    const std::string flow = member.outbound + "/00010064.flo";
    ASSERT_TRUE(file_exists(flow));

    // The member polls the hub once and quits (bounded, so it cannot hang).
    EXPECT_EQ(binkd_poll(member, "21:1/100"), 0) << read_file(member.log);

    const std::string name = sent.data_file.substr(sent.data_file.rfind('/') + 1);
    std::vector<std::string> arrived;
    ASSERT_EQ(league_inbound_list(hub.inbound, "KLG", arrived), InboundStatus::OK);
    EXPECT_EQ(arrived, std::vector<std::string>{name}) << read_file(hub.log);
    std::string got;
    EXPECT_EQ(league_inbound_read(hub.inbound, name, 4096, got), InboundStatus::OK);
    EXPECT_EQ(got, bytes);
    EXPECT_FALSE(file_exists(sent.data_file)) << "the mailer did not delete what it sent";
    EXPECT_FALSE(file_exists(flow)) << "the flow file is still there";
    EXPECT_NE(read_file(member.log).find("sent: " + sent.data_file), std::string::npos) << read_file(member.log);
}

}  // namespace
