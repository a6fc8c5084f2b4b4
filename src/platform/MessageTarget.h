#pragma once
// Messages from workers to windows. A receiver (a window, a dialog) registers with a queue that
// runs on its thread and gets an id that is never reused (0 = none). Anyone, on any thread, may
// post to an id: the message, with the record it carries, is queued to the receiver's thread.
// A record that reaches no receiver -- the receiver was gone when it was posted or went before
// the message was delivered -- is destroyed; so is a record the receiver left in the message.
// send() calls the receiver at once, on the caller's thread, which must be the receiver's.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

class QObject;

using ReceiverId = std::uint32_t;

// Base of every record carried by a message.
class MessageRecord {
public:
    virtual ~MessageRecord() = default;
};

struct Message {
    std::uint32_t message = 0; // message number (WM_USER + n)
    std::intptr_t wParam = 0;
    std::intptr_t lParam = 0;
    std::unique_ptr<MessageRecord> record; // moved out by a receiver that keeps it

    // The record as a T when it is one (ownership stays in the message).
    template <class T> T* recordAs() const { return dynamic_cast<T*>(record.get()); }
};

// Something that receives messages. Called on the thread of its queue only.
class MessageReceiver {
public:
    virtual ~MessageReceiver() = default;
    virtual std::intptr_t onMessage(Message& message) = 0;
};

// One thing queued for a receiver. Queues link their deliveries through the deliveries themselves,
// so queuing one needs no memory of its own.
class MessageDelivery {
public:
    virtual ~MessageDelivery() = default;
    // Delivers, on the queue's thread.
    virtual void run() = 0;

private:
    friend class DeliveryList;
    MessageDelivery* m_next = nullptr; // the link of the list it waits in
};

// Deliveries, oldest first, linked through themselves. Owns them. Not thread-safe.
class DeliveryList {
public:
    DeliveryList() = default;
    ~DeliveryList() { clear(); }
    DeliveryList(const DeliveryList&) = delete;
    DeliveryList& operator=(const DeliveryList&) = delete;

    bool empty() const { return m_head == nullptr; }
    std::size_t size() const { return m_size; }
    void pushBack(std::unique_ptr<MessageDelivery> delivery) noexcept;
    std::unique_ptr<MessageDelivery> popFront() noexcept;
    // Moves every delivery of `other` behind these.
    void append(DeliveryList& other) noexcept;
    void clear() noexcept;

private:
    MessageDelivery* m_head = nullptr;
    MessageDelivery* m_tail = nullptr;
    std::size_t m_size = 0;
};

// Runs deliveries on one thread in the order they were queued. enqueue() is called from any thread.
class MessageQueue {
public:
    using Delivery = std::unique_ptr<MessageDelivery>;
    virtual ~MessageQueue() = default;
    // Queues the delivery, or throws (std::bad_alloc) having queued nothing.
    virtual void enqueue(Delivery delivery) = 0;
    // Whether every delivery queued before has run (or was dropped). Asked on the queue's thread.
    virtual bool drained() const = 0;
};

// Delivers through Qt's event loop of the thread that owns `context`; construct it on that thread.
// The deliveries wait in a list of their own; the event loop is woken by one event for as many as
// come meanwhile, and a turn runs them for kTurnBudget at most, so that timers and paints are not
// held up behind thousands of messages: the rest follow in the next turns.
// Deliveries still pending when the context is destroyed are dropped (their records destroyed).
class QtMessageQueue final : public MessageQueue {
public:
    explicit QtMessageQueue(QObject* context);
    ~QtMessageQueue() override;
    void enqueue(Delivery delivery) override;
    bool drained() const override;

    // How long one turn of the event loop runs deliveries before it lets the loop go on.
    static constexpr auto kTurnBudget = std::chrono::milliseconds(8);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// A queue the owner drains by hand (tests, unattended runs without an event loop).
class ManualMessageQueue final : public MessageQueue {
public:
    void enqueue(Delivery delivery) override;
    bool drained() const override { return pending() == 0; }
    // Runs the oldest delivery; false when there was none.
    bool runOne();
    // Runs deliveries until the queue is empty, including those queued meanwhile; returns how many.
    std::size_t drain();
    std::size_t pending() const;

private:
    mutable std::mutex m_mutex;
    DeliveryList m_deliveries;
};

// The registry of receivers. Thread-safe.
class MessageTarget {
public:
    MessageTarget();
    ~MessageTarget();
    MessageTarget(const MessageTarget&) = delete;
    MessageTarget& operator=(const MessageTarget&) = delete;

    // The program's registry.
    static MessageTarget& instance();

    // Registers `receiver` (not owned) to be called through `queue`; returns its new id.
    ReceiverId add(MessageReceiver& receiver, std::shared_ptr<MessageQueue> queue);
    // Unregisters; no call reaches the receiver once this returns (a call running on another
    // thread is waited for). Messages still queued for it are dropped when their turn comes.
    void remove(ReceiverId id);
    bool contains(ReceiverId id) const;

    // Queues a message for the receiver; false (the record destroyed) when there is none. Throws
    // std::bad_alloc (the record destroyed, nothing queued) when there is no memory to queue it.
    bool post(ReceiverId id, std::uint32_t message, std::unique_ptr<MessageRecord> record = nullptr,
              std::intptr_t wParam = 0, std::intptr_t lParam = 0);
    // Whether every message posted to the receiver so far has been delivered (or dropped); true
    // when there is none. Asked on the receiver's thread.
    bool drained(ReceiverId id) const;
    // Calls the receiver now; its result, or nothing (the record destroyed) when there is none.
    std::optional<std::intptr_t> send(ReceiverId id, std::uint32_t message,
                                      std::unique_ptr<MessageRecord> record = nullptr, std::intptr_t wParam = 0,
                                      std::intptr_t lParam = 0);

private:
    struct Entry;
    class OneMessage;
    std::shared_ptr<Entry> find(ReceiverId id) const;

    mutable std::mutex m_mutex;
    ReceiverId m_lastId = 0;
    std::unordered_map<ReceiverId, std::shared_ptr<Entry>> m_entries;
};

// A receiver's registration for the lifetime of the object that holds it.
class ReceiverRegistration {
public:
    ReceiverRegistration() = default;
    ReceiverRegistration(MessageTarget& target, MessageReceiver& receiver, std::shared_ptr<MessageQueue> queue)
        : m_target(&target), m_id(target.add(receiver, std::move(queue))) {}
    ~ReceiverRegistration() { reset(); }
    ReceiverRegistration(ReceiverRegistration&& other) noexcept;
    ReceiverRegistration& operator=(ReceiverRegistration&& other) noexcept;

    ReceiverId id() const { return m_id; }
    void reset();

private:
    MessageTarget* m_target = nullptr;
    ReceiverId m_id = 0;
};
