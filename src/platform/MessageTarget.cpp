#include "platform/MessageTarget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#if defined(__SANITIZE_THREAD__)
#define CORVANA_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CORVANA_TSAN 1
#endif
#endif
#ifdef CORVANA_TSAN
#include <sanitizer/tsan_interface.h>
#endif

#include <atomic>
#include <new>
#include <stdexcept>
#include <utility>

struct MessageTarget::Entry {
    // Held while the receiver is called, so remove() on another thread waits for the call to end;
    // re-entrant, so a receiver may remove itself or be sent to from its own handler.
    std::recursive_mutex callMutex;
    MessageReceiver* receiver; // null once removed
    std::shared_ptr<MessageQueue> queue;

    std::optional<std::intptr_t> deliver(Message& message) {
        std::lock_guard lock(callMutex);
        if (!receiver)
            return std::nullopt;
        return receiver->onMessage(message);
    }
};

// --- deliveries ---

void DeliveryList::pushBack(std::unique_ptr<MessageDelivery> delivery) noexcept {
    MessageDelivery* node = delivery.release();
    if (!node)
        return;
    node->m_next = nullptr;
    if (m_tail)
        m_tail->m_next = node;
    else
        m_head = node;
    m_tail = node;
    ++m_size;
}

std::unique_ptr<MessageDelivery> DeliveryList::popFront() noexcept {
    MessageDelivery* node = m_head;
    if (!node)
        return nullptr;
    m_head = node->m_next;
    if (!m_head)
        m_tail = nullptr;
    node->m_next = nullptr;
    --m_size;
    return std::unique_ptr<MessageDelivery>(node);
}

void DeliveryList::append(DeliveryList& other) noexcept {
    if (!other.m_head)
        return;
    if (m_tail)
        m_tail->m_next = other.m_head;
    else
        m_head = other.m_head;
    m_tail = other.m_tail;
    m_size += other.m_size;
    other.m_head = other.m_tail = nullptr;
    other.m_size = 0;
}

void DeliveryList::clear() noexcept {
    while (!empty())
        popFront().reset();
}

// One posted message for one receiver; its record is destroyed once it has run.
class MessageTarget::OneMessage final : public MessageDelivery {
public:
    OneMessage(std::shared_ptr<Entry> entry, Message message)
        : m_entry(std::move(entry)), m_message(std::move(message)) {}
    void run() override {
        m_entry->deliver(m_message);
        m_message.record.reset();
    }

private:
    std::shared_ptr<Entry> m_entry;
    Message m_message;
};

// --- queues ---

// The deliveries wait in a list of our own; Qt's event loop is told by one posted event (the wake)
// to run them, however many come before it is handled. The pump object lives on the context's
// thread as its child.
struct QtMessageQueue::State {
    std::mutex mutex;        // guards what follows
    DeliveryList deliveries; // queued, not yet taken by the pump
    QObject* pump = nullptr; // null once the pump is gone
    bool wakePosted = false; // a wake is on its way to the pump
    // The next wake, made on the pump's thread: a poster needs no memory for it, and the event is
    // not made on one thread and read on another behind the back of Qt's (uninstrumented) lock.
    std::unique_ptr<QEvent> spare;
    std::atomic<bool> closed{false}; // the pump is gone

    // Posts a wake unless one is on its way; called with `mutex` held. Throws std::bad_alloc when
    // there is no memory for it (without the spare): no wake is on its way then.
    void wakeLocked();
};

namespace {

// Qt's event queue is not instrumented, so the thread sanitizer is told that posting an event
// happens before its handling.
void announcePost([[maybe_unused]] void* state) {
#ifdef CORVANA_TSAN
    __tsan_release(state);
#endif
}
void announceHandling([[maybe_unused]] void* state) {
#ifdef CORVANA_TSAN
    __tsan_acquire(state);
#endif
}

class DeliveryPump final : public QObject {
public:
    DeliveryPump(std::shared_ptr<QtMessageQueue::State> state, QObject* parent)
        : QObject(parent), m_state(std::move(state)) {}

    ~DeliveryPump() override {
        DeliveryList dropped;
        {
            std::lock_guard lock(m_state->mutex);
            m_state->pump = nullptr;
            m_state->closed = true;
            m_state->spare.reset();
            dropped.append(m_state->deliveries);
        }
        dropped.append(m_taken); // destroyed outside the lock
    }

protected:
    // A wake (a user-type event, never read here): runs the deliveries for a turn's budget.
    void customEvent(QEvent*) override {
        announceHandling(m_state.get());
        run();
    }

private:
    void run() {
        // Held here: a delivery may destroy the context, and this pump with it.
        const std::shared_ptr<QtMessageQueue::State> state = m_state;
        {
            std::lock_guard lock(state->mutex);
            // The spare is made before the next wake can be asked for, so no poster makes one.
            if (!state->spare)
                state->spare.reset(new (std::nothrow) QEvent(QEvent::User));
            state->wakePosted = false;
            m_taken.append(state->deliveries);
            // More than one: the wake for the rest goes out now, so that a receiver's nested event
            // loop (a modal dialog) runs them as it runs later posts.
            if (m_taken.size() > 1) {
                try {
                    state->wakeLocked();
                } catch (const std::bad_alloc&) {
                }
            }
        }
        const auto end = std::chrono::steady_clock::now() + QtMessageQueue::kTurnBudget;
        // A receiver's nested event loop may run this again meanwhile: it goes on with the same list.
        while (std::unique_ptr<MessageDelivery> delivery = m_taken.popFront()) {
            delivery->run();
            delivery.reset();
            if (state->closed)
                return;
            if (!m_taken.empty() && std::chrono::steady_clock::now() >= end) {
                // The rest in the next turn: the loop's timers and paints come first.
                // Without memory for the wake this turn goes on: nothing may wait without one.
                std::lock_guard lock(state->mutex);
                try {
                    state->wakeLocked();
                    return;
                } catch (const std::bad_alloc&) {
                }
            }
        }
    }

    std::shared_ptr<QtMessageQueue::State> m_state;
    DeliveryList m_taken; // taken from the state, run on this thread only
};

} // namespace

void QtMessageQueue::State::wakeLocked() {
    if (!pump || wakePosted)
        return;
    std::unique_ptr<QEvent> event = spare ? std::move(spare) : std::make_unique<QEvent>(QEvent::User);
    announcePost(this);
    // Under the mutex, so the pump cannot be destroyed meanwhile. Qt deletes the event when it
    // cannot queue it (and throws).
    QCoreApplication::postEvent(pump, event.release());
    wakePosted = true;
}

QtMessageQueue::QtMessageQueue(QObject* context) : m_state(std::make_shared<State>()) {
    m_state->spare = std::make_unique<QEvent>(QEvent::User);
    m_state->pump = new DeliveryPump(m_state, context); // owned by the context
}

QtMessageQueue::~QtMessageQueue() {
    std::lock_guard lock(m_state->mutex);
    if (m_state->pump)
        m_state->pump->deleteLater();
}

void QtMessageQueue::enqueue(Delivery delivery) {
    std::lock_guard lock(m_state->mutex);
    if (!m_state->pump || !delivery)
        return; // the context is gone: the delivery is dropped
    // The wake first: a delivery is queued only with a wake on its way, else it is refused whole
    // (the pump takes the deliveries under the mutex, so it cannot miss this one).
    m_state->wakeLocked();
    m_state->deliveries.pushBack(std::move(delivery));
}

bool QtMessageQueue::drained() const {
    // A wake still on its way may be for deliveries the pump has taken but not yet run.
    std::lock_guard lock(m_state->mutex);
    return m_state->deliveries.empty() && !m_state->wakePosted;
}

void ManualMessageQueue::enqueue(Delivery delivery) {
    std::lock_guard lock(m_mutex);
    m_deliveries.pushBack(std::move(delivery));
}

bool ManualMessageQueue::runOne() {
    Delivery delivery;
    {
        std::lock_guard lock(m_mutex);
        delivery = m_deliveries.popFront();
    }
    if (!delivery)
        return false;
    delivery->run();
    return true;
}

std::size_t ManualMessageQueue::drain() {
    std::size_t count = 0;
    while (runOne())
        ++count;
    return count;
}

std::size_t ManualMessageQueue::pending() const {
    std::lock_guard lock(m_mutex);
    return m_deliveries.size();
}

// --- MessageTarget ---

MessageTarget::MessageTarget() = default;
MessageTarget::~MessageTarget() = default;

MessageTarget& MessageTarget::instance() {
    static MessageTarget target;
    return target;
}

ReceiverId MessageTarget::add(MessageReceiver& receiver, std::shared_ptr<MessageQueue> queue) {
    if (!queue)
        throw std::invalid_argument("message receiver without a queue");
    auto entry = std::make_shared<Entry>();
    entry->receiver = &receiver;
    entry->queue = std::move(queue);
    std::lock_guard lock(m_mutex);
    if (m_lastId == UINT32_MAX)
        throw std::overflow_error("message receiver ids exhausted");
    const ReceiverId id = ++m_lastId;
    m_entries.emplace(id, std::move(entry));
    return id;
}

void MessageTarget::remove(ReceiverId id) {
    std::shared_ptr<Entry> entry;
    std::shared_ptr<MessageQueue> queue; // released last, outside both locks
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_entries.find(id);
        if (it == m_entries.end())
            return;
        entry = std::move(it->second);
        m_entries.erase(it);
        // Deliveries still queued keep the entry alive; they must not keep the queue alive too.
        queue = std::move(entry->queue);
    }
    // Outside the registry's mutex: a handler running now may post or send.
    std::lock_guard lock(entry->callMutex);
    entry->receiver = nullptr;
}

bool MessageTarget::contains(ReceiverId id) const {
    return find(id) != nullptr;
}

std::shared_ptr<MessageTarget::Entry> MessageTarget::find(ReceiverId id) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(id);
    return it == m_entries.end() ? nullptr : it->second;
}

bool MessageTarget::post(ReceiverId id, std::uint32_t message, std::unique_ptr<MessageRecord> record,
                         std::intptr_t wParam, std::intptr_t lParam) {
    // Queued under the registry's mutex, so nothing is queued for a receiver after remove() returns.
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(id);
    if (it == m_entries.end())
        return false;
    it->second->queue->enqueue(
        std::make_unique<OneMessage>(it->second, Message{message, wParam, lParam, std::move(record)}));
    return true;
}

bool MessageTarget::drained(ReceiverId id) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(id);
    return it == m_entries.end() || it->second->queue->drained();
}

std::optional<std::intptr_t> MessageTarget::send(ReceiverId id, std::uint32_t message,
                                                 std::unique_ptr<MessageRecord> record, std::intptr_t wParam,
                                                 std::intptr_t lParam) {
    const std::shared_ptr<Entry> entry = find(id);
    if (!entry)
        return std::nullopt;
    Message sent{message, wParam, lParam, std::move(record)};
    return entry->deliver(sent);
}

// --- ReceiverRegistration ---

ReceiverRegistration::ReceiverRegistration(ReceiverRegistration&& other) noexcept
    : m_target(std::exchange(other.m_target, nullptr)), m_id(std::exchange(other.m_id, 0)) {}

ReceiverRegistration& ReceiverRegistration::operator=(ReceiverRegistration&& other) noexcept {
    if (this != &other) {
        reset();
        m_target = std::exchange(other.m_target, nullptr);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void ReceiverRegistration::reset() {
    if (m_target && m_id)
        m_target->remove(m_id);
    m_target = nullptr;
    m_id = 0;
}
