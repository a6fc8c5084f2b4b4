/*
 * Tests MessageTarget, which delivers posted and sent messages to registered receivers through a
 * queue chosen per receiver: a ManualMessageQueue the test drains by hand, or a QtMessageQueue run
 * by Qt's event loop. A receiver is added with its queue and gets an id. A post hands the message,
 * with an optional record, to that queue and returns false for an id that is not registered. A
 * send calls the receiver at once and returns its result, or nullopt. Every record is a
 * CountedRecord, so the fixture can check that no record outlives its message, receiver, queue or
 * Qt context.
 */
#include "platform/MessageTarget.h"
#include "support/Bounded.h"
#include "support/RecordingReceiver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

using testsupport::RecordingReceiver;

// Atomic because records are made on worker threads in the threading tests and destroyed on the
// thread that delivers them.
std::atomic<int> g_liveRecords{0};

// A record that counts its instances, so a test sees when records are destroyed.
struct CountedRecord : MessageRecord {
    // `thread` tags the posting thread and `value` its sequence number, so the many-threads test
    // can check each thread's order apart from the others.
    explicit CountedRecord(int v = 0, int t = 0) : value(v), thread(t) { ++g_liveRecords; }
    ~CountedRecord() override { --g_liveRecords; }
    int value;
    int thread;
};

// Returns the record through its base-class owner, the form that post and send take.
std::unique_ptr<MessageRecord> record(int value, int thread = 0) {
    return std::make_unique<CountedRecord>(value, thread);
}

// Used only on messages posted with a CountedRecord, since the cast result is read without a
// check.
int valueOf(const Message& m) {
    return m.recordAs<CountedRecord>()->value;
}

class MessageTargetTest : public testing::Test {
protected:
    // The counter is shared by every test in this namespace, so each test starts it from zero.
    void SetUp() override { g_liveRecords = 0; }
    // Runs after the test body's locals, receivers and registrations included, are gone, but
    // before the fixture's target and queue are. A record still held anywhere but those two shows
    // up here.
    void TearDown() override { EXPECT_EQ(g_liveRecords, 0) << "records leaked"; }

    MessageTarget target;
    // Shared because each registration takes a share of its queue. Nothing is delivered until a
    // test calls drain.
    std::shared_ptr<ManualMessageQueue> queue = std::make_shared<ManualMessageQueue>();
};

TEST_F(MessageTargetTest, PostedMessagesArriveInOrderOnlyWhenTheQueueRuns) {
    RecordingReceiver receiver;
    ReceiverRegistration reg(target, receiver, queue);
    ASSERT_NE(reg.id(), 0u);
    // The two trailing arguments become wParam and lParam of the delivered message.
    EXPECT_TRUE(target.post(reg.id(), 1124, record(1), 7, -8));
    EXPECT_TRUE(target.post(reg.id(), 1125, record(2)));
    // A post without a record delivers a null record, checked below.
    EXPECT_TRUE(target.post(reg.id(), 1124));
    EXPECT_EQ(receiver.count(), 0u);
    EXPECT_EQ(queue->pending(), 3u);
    EXPECT_FALSE(target.drained(reg.id()));

    EXPECT_EQ(queue->drain(), 3u);
    EXPECT_TRUE(target.drained(reg.id()));
    // An id that was never registered has nothing pending, so it counts as drained.
    EXPECT_TRUE(target.drained(reg.id() + 1)) << "nobody: nothing to deliver";
    auto got = receiver.take();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].message, 1124u);
    EXPECT_EQ(got[0].wParam, 7);
    EXPECT_EQ(got[0].lParam, -8);
    EXPECT_EQ(valueOf(got[0]), 1);
    EXPECT_EQ(got[1].message, 1125u);
    EXPECT_EQ(valueOf(got[1]), 2);
    EXPECT_EQ(got[2].record, nullptr);
    // The receiver took the records: they live as long as it keeps them.
    EXPECT_EQ(g_liveRecords, 2);
}

// Peeker leaves each record in its message. The live count read during delivery is 2 for the first
// message and 1 for the second, so each record is destroyed right after its own delivery, not at
// the end of the drain.
TEST_F(MessageTargetTest, RecordsTheReceiverLeavesAreDestroyedAfterDelivery) {
    struct Peeker : MessageReceiver {
        std::intptr_t onMessage(Message& m) override {
            seen.push_back(valueOf(m));
            alive.push_back(g_liveRecords.load());
            return 0;
        }
        std::vector<int> seen, alive;
    } receiver;
    ReceiverRegistration reg(target, receiver, queue);
    target.post(reg.id(), 1, record(10));
    target.post(reg.id(), 1, record(11));
    queue->drain();
    EXPECT_EQ(receiver.seen, (std::vector<int>{10, 11}));
    EXPECT_EQ(receiver.alive, (std::vector<int>{2, 1}));
    EXPECT_EQ(g_liveRecords, 0);
}

TEST_F(MessageTargetTest, RecordsForAReceiverThatIsGoneAreDestroyed) {
    RecordingReceiver receiver;
    ReceiverId id;
    {
        ReceiverRegistration reg(target, receiver, queue);
        id = reg.id();
        for (int i = 0; i < 5; ++i)
            target.post(id, 1, record(i));
        EXPECT_EQ(g_liveRecords, 5);
    } // the receiver goes while its messages are queued
    EXPECT_FALSE(target.contains(id));
    // A post to a removed id returns false and destroys its record at once, so the count stays at
    // the five already queued.
    EXPECT_FALSE(target.post(id, 1, record(99))); // gone already: destroyed at once
    EXPECT_EQ(g_liveRecords, 5);
    // The five queued deliveries still run but find no receiver, and their records are destroyed.
    queue->drain();
    EXPECT_EQ(receiver.count(), 0u);
    EXPECT_EQ(g_liveRecords, 0);

    // Send to a removed id returns nullopt and still disposes of the record.
    EXPECT_EQ(target.send(id, 1, record(100)), std::nullopt);
    EXPECT_EQ(g_liveRecords, 0);
}

TEST_F(MessageTargetTest, AQueueDroppedWithPendingMessagesFreesTheirRecords) {
    RecordingReceiver receiver;
    auto own = std::make_shared<ManualMessageQueue>();
    const ReceiverId id = target.add(receiver, own);
    target.post(id, 1, record(1));
    target.post(id, 1, record(2));
    target.remove(id);
    // The test expects this to be the last owner once the receiver is removed, so the queue and
    // its undelivered records go here.
    own.reset(); // never drained: the queued deliveries go with the queue
    EXPECT_EQ(g_liveRecords, 0);
}

TEST_F(MessageTargetTest, IdsAreNeverReused) {
    RecordingReceiver receiver;
    std::set<ReceiverId> ids;
    ReceiverId first = 0;
    // A thousand add and remove cycles. Every id must be nonzero and distinct from all earlier
    // ones, though each receiver is gone before the next is added.
    for (int i = 0; i < 1000; ++i) {
        const ReceiverId id = target.add(receiver, queue);
        if (i == 0)
            first = id;
        EXPECT_NE(id, 0u);
        EXPECT_TRUE(ids.insert(id).second) << "id " << id << " given twice";
        target.remove(id);
    }
    // A message for the first, long gone receiver never reaches a later one.
    const ReceiverId live = target.add(receiver, queue);
    // Fails even though a receiver is registered again, so an old id cannot reach it.
    EXPECT_FALSE(target.post(first, 1, record(1)));
    queue->drain();
    EXPECT_EQ(receiver.count(), 0u);
    target.remove(live);
}

TEST_F(MessageTargetTest, SendCallsTheReceiverAtOnce) {
    RecordingReceiver receiver;
    receiver.setResult(42);
    ReceiverRegistration reg(target, receiver, queue);
    // The result 42 set on the receiver comes back from send, and nothing is queued.
    EXPECT_EQ(target.send(reg.id(), 1126, record(5), 1, 2), 42);
    EXPECT_EQ(queue->pending(), 0u);
    auto got = receiver.take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, 1126u);
    EXPECT_EQ(valueOf(got[0]), 5);
}

TEST_F(MessageTargetTest, AReceiverMayRemoveItselfAndPostFromItsHandler) {
    // On message 1 the handler posts message 2 and then removes itself. Message 3, queued before
    // 2, is not delivered either, so calls stays at 1. TearDown checks that the records of both
    // are destroyed.
    struct SelfRemover : MessageReceiver {
        std::intptr_t onMessage(Message& m) override {
            ++calls;
            if (m.message == 1)
                target->post(*id, 2, record(2)); // queued behind, never delivered
            target->remove(*id);
            return 0;
        }
        MessageTarget* target = nullptr;
        ReceiverId* id = nullptr;
        int calls = 0;
    } receiver;
    ReceiverId id = target.add(receiver, queue);
    receiver.target = &target;
    receiver.id = &id;
    target.post(id, 1, record(1));
    target.post(id, 3, record(3));
    queue->drain();
    EXPECT_EQ(receiver.calls, 1);
    EXPECT_FALSE(target.contains(id));
}

TEST_F(MessageTargetTest, PostsFromManyThreadsKeepEachThreadsOrder) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 500;
    RecordingReceiver receiver;
    ReceiverRegistration reg(target, receiver, queue);
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                target.post(reg.id(), 1, record(i, t));
            // Decremented after a thread's last post, so running reaching zero means all posts are
            // queued.
            --running;
        });
    // The receiver's thread drains while the workers post.
    while (running > 0)
        queue->drain();
    for (auto& th : threads)
        th.join();
    // Picks up posts queued between the last drain in the loop and running reaching zero.
    queue->drain();

    const auto got = receiver.take();
    ASSERT_EQ(got.size(), std::size_t(kThreads * kPerThread));
    // next[t] is the value expected from thread t's next message. Threads may interleave freely,
    // but each thread's own order must hold.
    std::vector<int> next(kThreads, 0);
    for (const auto& m : got) {
        const auto* r = m.recordAs<CountedRecord>();
        ASSERT_EQ(r->value, next[r->thread]) << "thread " << r->thread;
        ++next[r->thread];
    }
}

TEST_F(MessageTargetTest, RemovalWaitsForADeliveryRunningOnAnotherThread) {
    struct Slow : MessageReceiver {
        std::intptr_t onMessage(Message&) override {
            entered = true;
            testsupport::becomesTrue([this] { return release.load(); });
            finished = true;
            return 0;
        }
        std::atomic<bool> entered{false}, release{false}, finished{false};
    } receiver;
    const ReceiverId id = target.add(receiver, queue);
    target.post(id, 1);
    // Delivery runs on its own thread and blocks inside onMessage until release is set.
    std::thread gui([&] { queue->drain(); });
    EXPECT_TRUE(testsupport::becomesTrue([&] { return receiver.entered.load(); })) << "no delivery began";
    std::atomic<bool> finishedWhenRemoved{false};
    std::thread remover([&] {
        target.remove(id);
        finishedWhenRemoved = receiver.finished.load();
    });
    // Gives remove time to return early if it did not wait. finishedWhenRemoved then proves it
    // returned only after onMessage ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    receiver.release = true;
    remover.join();
    EXPECT_TRUE(finishedWhenRemoved) << "remove() returned while the receiver was still running";
    gui.join();
}

// --- delivery through Qt's event loop ---

QCoreApplication& application() {
    // Static because QCoreApplication keeps referring to argc and argv for its lifetime. Only one
    // application may exist per process, so one made by an earlier test is reused.
    static int argc = 1;
    static char name[] = "corvana_platform_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *static_cast<QCoreApplication*>(app);
}

TEST_F(MessageTargetTest, QtQueueDeliversOnTheEventLoopThread) {
    QCoreApplication& app = application();
    QObject context;
    struct OnLoop : MessageReceiver {
        std::intptr_t onMessage(Message& m) override {
            threads.insert(std::this_thread::get_id());
            values.push_back(valueOf(m));
            // Quitting after the 200th message makes exec return 0. The limit timer below makes it
            // return 1.
            if (values.size() == 200)
                QCoreApplication::quit();
            return 0;
        }
        std::set<std::thread::id> threads;
        std::vector<int> values;
    } receiver;
    ReceiverRegistration reg(target, receiver, std::make_shared<QtMessageQueue>(&context));

    std::thread worker([&] {
        // Posts come from a worker thread. The check on `threads` below expects every delivery on
        // the thread that runs exec.
        for (int i = 0; i < 200; ++i)
            target.post(reg.id(), 1, record(i));
    });
    // The limit lives as long as this test: an earlier run's must not end a later run's loop.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    limit.start(testsupport::kWaitLimit);
    EXPECT_EQ(app.exec(), 0) << "messages did not arrive";
    worker.join();

    EXPECT_EQ(receiver.threads, std::set<std::thread::id>{std::this_thread::get_id()});
    ASSERT_EQ(receiver.values.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(receiver.values[i], i);
}

TEST_F(MessageTargetTest, QtQueueDropsDeliveriesWhenItsContextGoes) {
    application();
    RecordingReceiver receiver;
    auto context = std::make_unique<QObject>();
    ReceiverRegistration reg(target, receiver, std::make_shared<QtMessageQueue>(context.get()));
    target.post(reg.id(), 1, record(1));
    target.post(reg.id(), 1, record(2));
    EXPECT_EQ(g_liveRecords, 2);
    // The receiver is removed first, then the context. Destroying the context discards its pending
    // events, and the records must go with them before any event is processed.
    reg.reset();
    context.reset(); // pending events of the context are discarded with it
    EXPECT_EQ(g_liveRecords, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.count(), 0u);
}

// Counts the events that reach the children of `parent` (the queue's pump is one) of a type.
struct ChildEventCounter : QObject {
    ChildEventCounter(QObject& parent, QEvent::Type type) : parent(parent), type(type) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == type && receiver->parent() == &parent)
            ++count;
        // Returning false lets each event reach its receiver; the filter only counts.
        return false;
    }
    QObject& parent;
    QEvent::Type type;
    int count = 0;
};

// A thousand posts made before the loop runs wake it once: the pump's one event runs them all.
TEST_F(MessageTargetTest, QtQueueWakesTheLoopOnceForManyPosts) {
    application();
    QObject context;
    RecordingReceiver receiver;
    ReceiverRegistration reg(target, receiver, std::make_shared<QtMessageQueue>(&context));
    ChildEventCounter wakes(context, QEvent::User);
    for (int i = 0; i < 1000; ++i)
        target.post(reg.id(), 1, record(i));
    QCoreApplication::processEvents();
    // One wake event for a thousand posts made before the loop ran.
    EXPECT_EQ(wakes.count, 1);
    // Only more than zero, since one turn may stop before all thousand are delivered. The loop
    // below processes events until the rest arrive.
    EXPECT_GT(receiver.count(), 0u);
    EXPECT_TRUE(testsupport::becomesTrue([&] {
        QCoreApplication::processEvents();
        return receiver.count() == 1000;
    }));
    const auto got = receiver.take();
    for (int i = 0; i < static_cast<int>(got.size()); ++i)
        ASSERT_EQ(valueOf(got[static_cast<std::size_t>(i)]), i);
}

// Deliveries that take longer than a turn's budget leave the loop between them: a timer due
// meanwhile fires before the last of them, which still arrive, in order. The receiver's queue is
// not drained while the pump still holds some of them, and is once all have run.
TEST_F(MessageTargetTest, QtQueueLetsATimerFireBetweenDeliveriesOfALongRun) {
    QCoreApplication& app = application();
    QObject context;
    constexpr int kMessages = 100;
    struct Slow : MessageReceiver {
        std::intptr_t onMessage(Message& m) override {
            values.push_back(valueOf(m));
            // Each takes a fair part of a turn's budget.
            std::this_thread::sleep_for(QtMessageQueue::kTurnBudget / 4);
            if (values.size() == kMessages)
                QCoreApplication::quit();
            return 0;
        }
        std::vector<int> values;
    } receiver;
    ReceiverRegistration reg(target, receiver, std::make_shared<QtMessageQueue>(&context));
    for (int i = 0; i < kMessages; ++i)
        target.post(reg.id(), 1, record(i));
    // Left at kMessages if the timer never fires before the last delivery, which makes the check
    // below fail.
    int deliveredWhenFired = kMessages; // until it fires
    bool drainedWhenFired = true;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        deliveredWhenFired = static_cast<int>(receiver.values.size());
        drainedWhenFired = target.drained(reg.id());
    });
    // Due after a millisecond, well inside the first turn of deliveries.
    timer.start(1);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    limit.start(testsupport::kWaitLimit);
    EXPECT_EQ(app.exec(), 0) << "messages did not arrive";
    EXPECT_LT(deliveredWhenFired, kMessages) << "the timer waited for every delivery";
    EXPECT_FALSE(drainedWhenFired);
    ASSERT_EQ(receiver.values.size(), static_cast<std::size_t>(kMessages));
    QCoreApplication::processEvents(); // the last wake, for nothing
    EXPECT_TRUE(target.drained(reg.id()));
    for (int i = 0; i < kMessages; ++i)
        EXPECT_EQ(receiver.values[static_cast<std::size_t>(i)], i);
}

// A receiver that runs an event loop of its own (a modal dialog) gets the messages queued behind
// the one it handles within that loop, as it gets those posted later.
TEST_F(MessageTargetTest, QtQueueRunsTheRestWithinAReceiversNestedLoop) {
    application();
    QObject context;
    struct Modal : MessageReceiver {
        // The first message runs a nested event loop. Messages 1 and 2 arrive inside it, and the
        // third quits it.
        std::intptr_t onMessage(Message& m) override {
            values.push_back(valueOf(m));
            if (values.size() == 1) {
                QEventLoop loop;
                nested = &loop;
                // Bounds the nested loop if the other messages never arrive within it.
                QTimer::singleShot(testsupport::kWaitLimit, &loop, &QEventLoop::quit);
                loop.exec();
                nested = nullptr;
                arrivedInside = values.size();
            } else if (values.size() == 3 && nested) {
                nested->quit();
            }
            return 0;
        }
        std::vector<int> values;
        QEventLoop* nested = nullptr;
        std::size_t arrivedInside = 0;
    } receiver;
    ReceiverRegistration reg(target, receiver, std::make_shared<QtMessageQueue>(&context));
    for (int i = 0; i < 3; ++i)
        target.post(reg.id(), 1, record(i));
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.arrivedInside, 3u) << "the rest waited for the nested loop to end";
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.values, (std::vector<int>{0, 1, 2}));
}

// A delivery that destroys the queue's context ends its turn: the messages behind it are dropped
// with their records, and nothing runs on the pump that went with the context.
TEST_F(MessageTargetTest, QtQueueDropsTheRestWhenADeliveryDestroysTheContext) {
    application();
    auto context = std::make_unique<QObject>();
    struct Closing : MessageReceiver {
        // The receiver holds a reference to the test's pointer, so its first delivery destroys the
        // context and the queue's pump that goes with it.
        std::intptr_t onMessage(Message& m) override {
            values.push_back(valueOf(m));
            context.reset();
            return 0;
        }
        std::unique_ptr<QObject>& context;
        std::vector<int> values;
        explicit Closing(std::unique_ptr<QObject>& c) : context(c) {}
    } receiver(context);
    ReceiverRegistration reg(target, receiver, std::make_shared<QtMessageQueue>(context.get()));
    for (int i = 0; i < 3; ++i)
        target.post(reg.id(), 1, record(i));
    // Two rounds of events, so any delivery still scheduled after the context went would have had
    // a chance to run.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(receiver.values, std::vector<int>{0});
    // Records 1 and 2, queued behind the first, were destroyed with the context.
    EXPECT_EQ(g_liveRecords, 0);
    // Its result is not checked; only that the record is disposed of and the count stays at zero.
    target.post(reg.id(), 1, record(3)); // to a queue whose pump is gone
    EXPECT_EQ(g_liveRecords, 0);
}

} // namespace
