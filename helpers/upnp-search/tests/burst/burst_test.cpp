// A hundred simulated devices answering each copy of the search at once: a
// burst of answers larger than the UPnP stack's job queue. The stack drops
// what its queue cannot hold whenever its threads fall behind (its queue's
// size is fixed when it is built), so the finder must take each answer off
// the stack's threads at once; every device then still comes through one of
// the copies. Whether the stack keeps up depends on how much processor its
// threads get, so this is a stress run, not a check of every test run: it
// runs when ZYV_UPNP_BURST=1 is set, alone on a quiet machine.
#include "../search/SearchFixture.h"

TEST_F(SearchProgramTest, AHundredDevicesAnsweringAtOnceAreAllReported) {
    // Every device answers each copy of the search at once: two hundred
    // answers in a burst, more than the stack's job queue holds.
    if (!std::getenv("ZYV_UPNP_BURST")) GTEST_SKIP() << "a stress run: set ZYV_UPNP_BURST=1 and run it alone";
    constexpr int kDevices = 100;
    upnpsim::UpnpSim sim;
    std::vector<std::string> models;
    for (int i = 0; i < kDevices; ++i) {
        upnpsim::Device d = Dev(i);
        d.udn = "uuid:burst-" + std::to_string(i);
        sim.AddDevice(d);
        models.push_back(d.modelName);
    }
    std::sort(models.begin(), models.end());
    ASSERT_TRUE(StartOnA(sim));
    RecordingSinks sinks;
    std::string said;
    {
        auto inB = net_->Enter(netns::VethPair::B);
        ASSERT_TRUE(inB.ok());
        ::testing::internal::CaptureStderr();
        auto finder = std::make_unique<ostrabel::CDeviceFinder>();
        finder->SetSinks(&sinks, &sinks);
        const bool started = finder->StartSearch("upnp:rootdevice");
        const bool done = started && zyvtest::PumpMessagesUntil([&] { return sinks.completions > 0; }, 2400);
        finder.reset();
        said = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(started);
        ASSERT_TRUE(done);
    }
    // How many answers the stack threw away, for the log.
    int dropped = 0;
    for (size_t at = said.find("too many jobs"); at != std::string::npos; at = said.find("too many jobs", at + 1))
        ++dropped;
    RecordProperty("answers_dropped_by_the_stack", dropped);
    std::sort(sinks.models.begin(), sinks.models.end());
    EXPECT_EQ(sinks.models, models);
    EXPECT_EQ(sinks.completions, 1);
    sim.Stop();
}

