/*
 * Appends the lines of followed and removed messages to one shared buffer, as rows or as JSON,
 * with the event passed to the line writers as the lead.
 */
#include "output/follow_lines.hpp"

#include <string>

namespace vesk {

namespace {

std::string eventLead(const FollowLines& follow, FollowEvent event) {
    const std::string name{followEventName(event)};
    // A bare JSON member or a bare name: the line writers add the comma or the tab after it.
    return follow.json ? "\"event\":\"" + name + "\"" : name;
}

}  // namespace

void addFollowedMessage(FollowLines& follow, FollowEvent event, std::int64_t position,
                        RecordBytes bytes) {
    // With an empty lead the line writers leave out the separator too.
    const std::string lead = follow.listing ? "" : eventLead(follow, event);
    if (follow.json) {
        appendJsonLine(follow.lines, position, bytes, lead);
    } else {
        appendRowLine(follow.lines, position, bytes, lead);
    }
}

void addRemovedMessage(FollowLines& follow, std::int64_t position, std::int32_t number) {
    const std::string lead = eventLead(follow, FollowEvent::removed);
    if (follow.json) {
        appendRemovedJson(follow.lines, position, number, lead);
    } else {
        appendRemovedRow(follow.lines, position, number, lead);
    }
}

}  // namespace vesk
