#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <limits>
#include <optional>
#include <utility>

// An optional value kept in the value's own room: one value of the type stands for "none"
// (an invalid date, the smallest 64-bit number). A listing holds hundreds of thousands of
// items with a size and three dates each; std::optional doubles each of them to 16 bytes.
// Reads like std::optional, and converts to and from it.
template <typename T>
struct CompactNone;

template <>
struct CompactNone<qint64>
{
    static constexpr qint64 value() { return std::numeric_limits<qint64>::min(); }
    static constexpr bool is(qint64 v) { return v == value(); }
};

template <>
struct CompactNone<QDateTime>
{
    static QDateTime value() { return QDateTime(); }
    static bool is(const QDateTime &v) { return !v.isValid(); }
};

template <typename T>
class CompactOptional
{
    using None = CompactNone<T>;

public:
    using value_type = T;

    CompactOptional() : m_value(None::value()) {}
    CompactOptional(std::nullopt_t) : m_value(None::value()) {}
    CompactOptional(const T &value) : m_value(value) {}
    CompactOptional(T &&value) : m_value(std::move(value)) {}
    CompactOptional(const std::optional<T> &other) : m_value(other ? *other : None::value()) {}
    // From a value of another type that makes a T (an int for a size).
    template <typename U, typename = std::enable_if_t<std::is_arithmetic_v<U> && std::is_arithmetic_v<T>>>
    CompactOptional(U value) : m_value(T(value))
    {
    }

    CompactOptional &operator=(std::nullopt_t)
    {
        m_value = None::value();
        return *this;
    }

    bool has_value() const { return !None::is(m_value); }
    explicit operator bool() const { return has_value(); }

    const T &operator*() const { return m_value; }
    const T *operator->() const { return &m_value; }
    const T &value() const
    {
        Q_ASSERT(has_value());
        return m_value;
    }
    template <typename U>
    T value_or(U &&fallback) const
    {
        return has_value() ? m_value : T(std::forward<U>(fallback));
    }

    void reset() { m_value = None::value(); }
    template <typename... Args>
    T &emplace(Args &&...args)
    {
        m_value = T(std::forward<Args>(args)...);
        return m_value;
    }

    std::optional<T> toStd() const { return has_value() ? std::optional<T>(m_value) : std::nullopt; }
    operator std::optional<T>() const { return toStd(); }

    friend bool operator==(const CompactOptional &a, const CompactOptional &b)
    {
        return a.has_value() == b.has_value() && (!a.has_value() || a.m_value == b.m_value);
    }
    friend bool operator==(const CompactOptional &a, std::nullopt_t) { return !a.has_value(); }
    friend bool operator==(const CompactOptional &a, const T &b) { return a.has_value() && a.m_value == b; }
    friend bool operator==(const CompactOptional &a, const std::optional<T> &b) { return a.toStd() == b; }
    // As std::optional: none orders before every value.
    friend bool operator<(const CompactOptional &a, const CompactOptional &b)
    {
        return b.has_value() && (!a.has_value() || a.m_value < b.m_value);
    }
    friend bool operator>(const CompactOptional &a, const CompactOptional &b) { return b < a; }
    friend bool operator<=(const CompactOptional &a, const CompactOptional &b) { return !(b < a); }
    friend bool operator>=(const CompactOptional &a, const CompactOptional &b) { return !(a < b); }
    friend bool operator<(const CompactOptional &a, const T &b) { return !a.has_value() || a.m_value < b; }
    friend bool operator>(const CompactOptional &a, const T &b) { return a.has_value() && b < a.m_value; }
    friend bool operator<=(const CompactOptional &a, const T &b) { return !a.has_value() || !(b < a.m_value); }
    friend bool operator>=(const CompactOptional &a, const T &b) { return a.has_value() && !(a.m_value < b); }

private:
    T m_value;
};

// Relocatable, not primitive: a primitive type's new elements are zeroed, and zero is a
// size, not "none".
Q_DECLARE_TYPEINFO(CompactOptional<qint64>, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(CompactOptional<QDateTime>, Q_RELOCATABLE_TYPE);
