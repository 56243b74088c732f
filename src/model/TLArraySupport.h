#pragma once

#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// Collection operations shared by the model and the windows.
struct TLArraySupport {
    // Asks every element in order and gathers the answers, leaving out the elements that answered
    // none: an empty optional or a null pointer (raw or shared). Other answers are all kept.
    template <class Range, class Message>
    static auto collect(const Range& objects, Message message)
    {
        using Answer = std::decay_t<decltype(message(*std::begin(objects)))>;
        using Item = typename Unwrapped<Answer>::type;
        std::vector<Item> results;
        for (const auto& object : objects) {
            Answer answer = message(object);
            if (!Unwrapped<Answer>::present(answer)) continue;
            results.push_back(Unwrapped<Answer>::take(std::move(answer)));
        }
        return results;
    }

    // A map from each element's key to the element; elements whose key is none (an empty
    // optional) are left out, and of two elements with the same key the later one wins. Going
    // online indexes an account's transactions by their bank id with it.
    template <class Range, class KeyOf>
    static auto mutableDictionaryWithValueForKeyFromObjects(const Range& objects, KeyOf keyOf)
    {
        using Answer = std::decay_t<decltype(keyOf(*std::begin(objects)))>;
        using Key = typename Unwrapped<Answer>::type;
        using Element = std::decay_t<decltype(*std::begin(objects))>;
        std::map<Key, Element> result;
        for (const auto& object : objects) {
            Answer key = keyOf(object);
            if (!Unwrapped<Answer>::present(key)) continue;
            result.insert_or_assign(Unwrapped<Answer>::take(std::move(key)), object);
        }
        return result;
    }

private:
    template <class T>
    struct Unwrapped {
        using type = T;
        static bool present(const T& value)
        {
            if constexpr (std::is_pointer_v<T>)
                return value != nullptr;
            else
                return true;
        }
        static T take(T&& value) { return std::move(value); }
    };
    template <class T>
    struct Unwrapped<std::optional<T>> {
        using type = T;
        static bool present(const std::optional<T>& value) { return value.has_value(); }
        static T take(std::optional<T>&& value) { return std::move(*value); }
    };
    template <class T>
    struct Unwrapped<std::shared_ptr<T>> {
        using type = std::shared_ptr<T>;
        static bool present(const std::shared_ptr<T>& value) { return value != nullptr; }
        static std::shared_ptr<T> take(std::shared_ptr<T>&& value) { return std::move(value); }
    };
};
