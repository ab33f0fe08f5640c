#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>

// Deterministic data for the benchmarks: the same seed always writes the same bytes.
namespace BenchData {

inline uint64_t mix(uint64_t x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// `size` pseudo-random bytes from `seed`.
inline QByteArray bytes(uint64_t seed, qint64 size)
{
    QByteArray data(size, Qt::Uninitialized);
    uint64_t state = mix(seed);
    qint64 i = 0;
    for (; i + 8 <= size; i += 8) {
        state = mix(state);
        memcpy(data.data() + i, &state, 8);
    }
    state = mix(state);
    for (; i < size; ++i)
        data[i] = char(state >> (8 * (i % 8)));
    return data;
}

inline bool write(const QString &path, const QByteArray &data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(data) == data.size();
}

} // namespace BenchData
