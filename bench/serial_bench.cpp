// Latency from a byte written at the device end to the OnData handler, and
// what an open, idle port costs. Runs on a pseudo-terminal.
//
//   serial_bench [round-trips] [idle-seconds]

#include "serial/backend_posix.h"
#include "serial/va_comm.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// User plus system time of the whole process, all threads included, since it started; only the
// difference between two calls measures an interval.
double CpuSeconds()
{
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int trips = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int idleSeconds = argc > 2 ? std::atoi(argv[2]) : 10;

    char dir[] = "/tmp/sekvor-bench-XXXXXX";
    if (::mkdtemp(dir) == nullptr)
        return 1;
    const std::string ports = std::string(dir) + "/ports";
    ::mkdir(ports.c_str(), 0700);
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return 1;
    // Gives the slave end the name COM2 in the folder the resolver is built on.
    if (::symlink(::ttyname(slave), (ports + "/COM2").c_str()) != 0)
        return 1;

    sekvor::VaComm comm(sekvor::PortResolver(ports, false), &sekvor::OpenPosixDevice);
    using Clock = std::chrono::steady_clock;
    Clock::time_point sent;
    std::vector<double> latencies;
    QEventLoop loop;
    // The clock is read before ReadAvailable, so fetching the byte stays out of the latency.
    // quit() then hands control back to the trip waiting in loop.exec().
    comm.OnData = [&](int) {
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        comm.ReadAvailable();
        loop.quit();
    };
    comm.OpenPort();

    for (int i = 0; i < trips; ++i) {
        // Ends a trip whose byte raises no event within 2 s. Such a trip adds no latency, so the
        // count printed below can be smaller than trips.
        QTimer ceiling;
        ceiling.setSingleShot(true);
        QObject::connect(&ceiling, &QTimer::timeout, &loop, &QEventLoop::quit);
        ceiling.start(2000);
        // Stamped before the write, so the latency includes the write call itself.
        sent = Clock::now();
        if (::write(master, "\x03", 1) != 1)
            return 1;
        loop.exec();
    }
    std::sort(latencies.begin(), latencies.end());
    // Needs the sorted order. The index is truncated, not interpolated: with 1000 latencies, 0.99
    // gives 989.01 and so index 989, and the median takes index 499.
    const auto at = [&](double q) {
        return latencies[static_cast<std::size_t>(q * static_cast<double>(latencies.size() - 1))];
    };
    std::printf("data-event latency: median %.3f ms, p99 %.3f ms over %zu round trips (goals < 1 ms, < 5 ms)\n",
                at(0.5), at(0.99), latencies.size());

    const double cpuBefore = CpuSeconds();
    QElapsedTimer idle;
    idle.start();
    QTimer::singleShot(idleSeconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    // Divides by the time really elapsed, since the loop may quit later than asked: 0.05 CPU
    // seconds over 10 s gives 0.5 %.
    const double share = 100.0 * (CpuSeconds() - cpuBefore) / (static_cast<double>(idle.elapsed()) / 1000.0);
    std::printf("open idle port: %.3f%% of one core over %d s (goal < 0.5%%)\n", share, idleSeconds);

    comm.ClosePort();
    ::close(master);
    ::close(slave);
    std::system((std::string("rm -rf '") + dir + "'").c_str());
    return 0;
}
