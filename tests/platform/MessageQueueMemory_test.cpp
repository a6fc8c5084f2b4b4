// The Qt message queue when memory runs out: a post either queues its message with a wake of the
// event loop on its way, or queues nothing.

#include "platform/MessageTarget.h"
#include "support/FailingAllocations.h"
#include "support/RecordingReceiver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <atomic>

using testsupport::t_failIn;

namespace {

std::atomic<int> g_liveRecords{0};

struct CountedRecord : MessageRecord {
    explicit CountedRecord(int v) : value(v) { ++g_liveRecords; }
    ~CountedRecord() override { --g_liveRecords; }
    int value;
};

void application() {
    static int argc = 1;
    static char name[] = "corvana_platform_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// The turn of the first message cannot make the spare wake of the next post; that post finds no
// memory for a wake of its own: it throws and leaves nothing queued, so nothing waits for a wake
// that never comes. The next post wakes the loop again.
TEST(MessageQueueMemoryTest, APostWithoutMemoryForItsWakeQueuesNothing) {
    application();
    g_liveRecords = 0;
    MessageTarget target;
    QObject context;
    testsupport::RecordingReceiver receiver;
    ReceiverRegistration reg(target, receiver, std::make_shared<QtMessageQueue>(&context));
    ASSERT_TRUE(target.post(reg.id(), 1, std::make_unique<CountedRecord>(1)));
    t_failIn = 0; // the turn's first allocation: the spare wake
    QCoreApplication::processEvents();
    const int unused = t_failIn;
    t_failIn = -1;
    ASSERT_EQ(unused, -1) << "the turn made nothing";
    ASSERT_EQ(receiver.count(), 1u);

    auto refused = std::make_unique<CountedRecord>(2);
    t_failIn = 1; // the message is made, its wake is not
    EXPECT_THROW(target.post(reg.id(), 1, std::move(refused)), std::bad_alloc);
    t_failIn = -1;
    EXPECT_EQ(g_liveRecords, 1) << "the refused message is still queued"; // the first one, kept by the receiver

    ASSERT_TRUE(target.post(reg.id(), 1, std::make_unique<CountedRecord>(3)));
    QCoreApplication::processEvents();
    const auto got = receiver.take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].recordAs<CountedRecord>()->value, 1);
    EXPECT_EQ(got[1].recordAs<CountedRecord>()->value, 3);
}

} // namespace
