#pragma once
// The one way a reader refuses its input with a reason: the reason goes to
// *why where the caller asked for one, and the refusal converts to the
// reader's own failure value, false or an empty optional, and to nothing else
// (never to a number or an engaged optional).

#include <concepts>
#include <optional>
#include <string>
#include <utility>

struct Refusal {
    template <typename T>
        requires std::same_as<T, bool>
    operator T() const  // NOLINT(google-explicit-constructor): `return Refuse(...)` in a reader
    {
        return false;
    }
    template <typename T>
    operator std::optional<T>() const  // NOLINT(google-explicit-constructor)
    {
        return std::nullopt;
    }
};

inline Refusal Refuse(std::string* why, std::string reason)
{
    if (why)
        *why = std::move(reason);
    return {};
}
