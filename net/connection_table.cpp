/*
 * Holds open connections in one map keyed by address, each entry sharing ownership, and changes it
 * only under the mutex. Removal by admit or take_all makes a later enter return false; closing is
 * left to the caller, outside the lock.
 */
#include "net/connection_table.h"

#include <optional>

namespace quadrimo {

ConnectionTable::Arrival ConnectionTable::admit(const std::shared_ptr<Connection>& newcomer, std::string peer,
                                                  ConnectionPhase phase) {
    Arrival arrival;
    std::lock_guard lock(mutex_);
    if (entries_.size() >= cap_) {
        // Both vectors are filled in the same pass, so the index chosen from open also finds the
        // entry in entries.
        std::vector<const Entry*> entries;
        std::vector<OpenConnection> open;
        entries.reserve(entries_.size());
        open.reserve(entries_.size());
        for (const auto& [key, entry] : entries_) {
            entries.push_back(&entry);
            open.push_back(OpenConnection{entry.peer, entry.phase, entry.arrival});
        }
        const std::optional<std::size_t> chosen = connection_to_make_room(open, peer);
        if (!chosen) return arrival;
        // Copied before the erase, which destroys the entry that chosen points to.
        arrival.gave_way = entries[*chosen]->connection;
        entries_.erase(arrival.gave_way.get());
    }
    // Arrival numbers are not reused: after 0, 1 and 2, a newcomer replacing 1 gets 3.
    entries_.emplace(newcomer.get(), Entry{newcomer, std::move(peer), phase, arrivals_++});
    arrival.admitted = true;
    return arrival;
}

bool ConnectionTable::enter(const Connection& connection, ConnectionPhase phase) {
    std::lock_guard lock(mutex_);
    const auto at = entries_.find(&connection);
    if (at == entries_.end()) return false;
    at->second.phase = phase;
    return true;
}

void ConnectionTable::leave(const Connection& connection) {
    std::lock_guard lock(mutex_);
    // Erasing an absent key does nothing, so a connection already removed may still call this when
    // it closes.
    entries_.erase(&connection);
}

std::vector<std::shared_ptr<Connection>> ConnectionTable::take_all() {
    std::vector<std::shared_ptr<Connection>> all;
    std::lock_guard lock(mutex_);
    // Reserved before any pointer is moved out, so a failed allocation leaves the table intact.
    all.reserve(entries_.size());
    for (auto& [key, entry] : entries_) all.push_back(std::move(entry.connection));
    entries_.clear();
    return all;
}

}  // namespace quadrimo
