#pragma once

#include <QThreadPool>

#include <memory>
#include <tuple>
#include <type_traits>

// Lets go of large values on a worker. Freeing the listing of a folder of 100,000 entries
// (its items, name keys and path index) takes the main thread tens of milliseconds; moved
// here, the last reference is dropped off it. Values must be safe to destroy on any thread
// (implicitly shared Qt containers and plain values are). Small values are dropped at once.
template <typename... T>
void releaseLater(T &&...values)
{
    static_assert((!std::is_lvalue_reference_v<T> && ...), "pass values with std::move");
    auto held = std::make_shared<std::tuple<std::decay_t<T>...>>(std::move(values)...);
    QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { held.reset(); });
}
