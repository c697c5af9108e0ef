#pragma once

#include <mutex>
#include <unordered_set>

namespace orvantide::araport
{
/** The host's records of one kind that a plug-in may currently name by reference. A reference
    the plug-in passes back is looked up by its address before it is used: one the set does not
    hold (never handed out, or already gone) is refused, never dereferenced.

    Any thread: the plug-in passes references from its own threads while the host adds and
    removes records on the message thread. A record is removed before it is destroyed. */
template <typename Record>
class HostReferenceSet
{
public:
    template <typename Ref>
    Ref add (Record& record)
    {
        const std::scoped_lock guard (lock);
        records.insert (&record);
        return reinterpret_cast<Ref> (&record);
    }

    void remove (const Record& record)
    {
        const std::scoped_lock guard (lock);
        records.erase (const_cast<Record*> (&record));
    }

    /** The record the reference names, or nullptr for a reference the set does not hold. */
    Record* find (const void* ref) const
    {
        const std::scoped_lock guard (lock);
        const auto found = records.find (static_cast<Record*> (const_cast<void*> (ref)));
        return found != records.end() ? *found : nullptr;
    }

private:
    mutable std::mutex lock;
    std::unordered_set<Record*> records;
};
} // namespace orvantide::araport
