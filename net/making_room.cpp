/*
 * Counts connections per address, then picks in one pass the lowest-ranked connection among those
 * allowed to go.
 */
#include "net/making_room.h"

#include <map>
#include <tuple>

namespace quadrimo {

std::optional<std::size_t> connection_to_make_room(std::span<const OpenConnection> open, std::string_view newcomer) {
    // Starts at one for the newcomer itself: with two open from its address, its share is 3.
    std::map<std::string_view, std::size_t> held{{newcomer, 1}};
    for (const OpenConnection& c : open) ++held[c.peer];
    const std::size_t newcomers_share = held[newcomer];
    // Smaller gives way first.
    const auto rank = [&held](const OpenConnection& c) {
        // The count is negated so that the fullest address ranks lowest: 5 held gives -5, before
        // -2.
        return std::make_tuple(c.phase == ConnectionPhase::Answered ? 0 : 1, -static_cast<long>(held[c.peer]),
                               c.arrival);
    };
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < open.size(); ++i) {
        const OpenConnection& c = open[i];
        const bool may_go = c.phase == ConnectionPhase::Answered ||
                            ((c.phase == ConnectionPhase::Reading || c.phase == ConnectionPhase::Streaming) &&
                             held[c.peer] >= newcomers_share);
        if (may_go && (!chosen || rank(c) < rank(open[*chosen]))) chosen = i;
    }
    return chosen;
}

}  // namespace quadrimo
