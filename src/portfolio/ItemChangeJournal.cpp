/*
 * Defines the journal's process-wide entry counter and its ring of slots.
 */
#include "portfolio/ItemChangeJournal.h"

// Starts at zero, so the first note takes entry 0 and slot 0.
std::atomic<std::uint64_t> ItemChangeJournal::s_next{0};
std::atomic<std::uint64_t> ItemChangeJournal::s_slots[ItemChangeJournal::kCapacity];
