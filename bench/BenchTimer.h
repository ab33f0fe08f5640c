#pragma once

#include <QElapsedTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

// Runs `work` `runs` times and returns the median wall time in seconds.
inline double medianSeconds(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        times.push_back(double(clock.nsecsElapsed()) / 1e9);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The line bench/lib.sh reads: "seconds <value>".
inline void printSeconds(double seconds)
{
    std::printf("seconds %.6f\n", seconds);
    std::fflush(stdout);
}

// The processor seconds (user and system) of every thread of this process so far.
inline double processCpuSeconds()
{
    struct rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs `work` `runs` times; the median wall time and the median processor time in seconds.
inline std::pair<double, double> medianWallAndCpu(int runs, const std::function<void()> &work)
{
    std::vector<double> walls;
    std::vector<double> cpus;
    for (int i = 0; i < runs; ++i) {
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        work();
        walls.push_back(double(clock.nsecsElapsed()) / 1e9);
        cpus.push_back(processCpuSeconds() - cpuBefore);
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    return {walls[walls.size() / 2], cpus[cpus.size() / 2]};
}

// The line beside "seconds" for the processor time: "cpu <value>".
inline void printCpuSeconds(double seconds)
{
    std::printf("cpu %.6f\n", seconds);
    std::fflush(stdout);
}
