#pragma once

#include <cstdint>
#include <memory>

namespace fe {

namespace detail {
class RegistryBase {
public:
    virtual ~RegistryBase() = default;
    virtual void remove(uint64_t id) = 0;
};
}  // namespace detail

// Keeps one observer registration alive; destroying (or resetting) the token removes it. A token
// may outlive what it observes: removal is then a no-op. Move-only; use on the registering thread.
class [[nodiscard]] ObserverToken {
public:
    ObserverToken() = default;
    ObserverToken(std::weak_ptr<detail::RegistryBase> registry, uint64_t id)
        : m_registry(std::move(registry)), m_id(id) {}
    ObserverToken(ObserverToken&& other) noexcept { *this = std::move(other); }
    ObserverToken& operator=(ObserverToken&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_registry = std::move(other.m_registry);
            m_id = other.m_id;
            other.m_registry.reset();
        }
        return *this;
    }
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;
    ~ObserverToken() { reset(); }

    void reset()
    {
        if (auto registry = m_registry.lock()) registry->remove(m_id);
        m_registry.reset();
    }
    bool isActive() const { return !m_registry.expired(); }

private:
    std::weak_ptr<detail::RegistryBase> m_registry;
    uint64_t m_id = 0;
};

}  // namespace fe
