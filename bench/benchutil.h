// Time and CPU measurement shared by the benchmarks.
#pragma once

#include "testenv.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <ctime>
#include <utility>

#include <sys/resource.h>

namespace bench {

// Moves into a network namespace of our own when allowed (the simulated controllers then have
// the loopback addresses to themselves); the machine's loopback otherwise. Says which.
inline void enterNetwork() {
    QString why;
    const bool privateNet = testenv::enterPrivateNetwork(&why);
    std::printf("network: %s\n", privateNet
                                     ? "private namespace"
                                     : ("machine loopback (" + why.toStdString() + ")").c_str());
}

inline double processCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// User and system CPU time of the calling thread.
inline std::pair<double, double> threadUserSystemSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    return {double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) / 1e6,
            double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) / 1e6};
}

// Wall time, CPU time of the process (simulated controllers included) and of the calling thread,
// the latter also split into user and system time.
struct Run {
    double wall = 0, cpu = 0, threadCpu = 0, threadUser = 0, threadSystem = 0;
};

template <typename F> Run measure(F&& body) {
    const double cpu0 = processCpuSeconds(), thread0 = threadCpuSeconds();
    const auto [user0, system0] = threadUserSystemSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    body();
    Run r;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.cpu = processCpuSeconds() - cpu0;
    r.threadCpu = threadCpuSeconds() - thread0;
    const auto [user1, system1] = threadUserSystemSeconds();
    r.threadUser = user1 - user0;
    r.threadSystem = system1 - system0;
    return r;
}

} // namespace bench
