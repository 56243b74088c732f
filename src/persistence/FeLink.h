#pragma once

#include <memory>
#include <type_traits>

class FeBase;

// A non-owning reference to a record. Records are owned by their connection's identity map or
// new-record set (or by a caller's FeDetachedRecords); a link never keeps its target alive and reads
// null once the target is gone (its connection closed, or its detached owner dropped it), so it
// never dangles. Costs nothing on the target until the first link to it is made. One thread.
template <class T = FeBase>
class FeLink {
public:
    FeLink() = default;
    FeLink(std::nullptr_t) {}
    FeLink(T* target)
    {
        if (target) {
            m_target = target;
            m_alive = target->livenessToken();
        }
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>>>
    FeLink(const FeLink<U>& other) : m_target(other.m_target), m_alive(other.m_alive)
    {
    }

    T* get() const { return m_alive.expired() ? nullptr : m_target; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    // Compares the targets as get() answers them.
    bool operator==(const T* other) const { return get() == other; }
    bool operator==(const FeLink& other) const { return get() == other.get(); }

private:
    template <class U>
    friend class FeLink;
    T* m_target = nullptr;
    std::weak_ptr<void> m_alive;
};
