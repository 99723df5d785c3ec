// What the port survey costs on a machine with many adapters: 1000 ttyUSB
// nodes, each with a stable name in /dev/serial/by-id, in a fake tree.
// Goal: well under half a second (it runs off the GUI thread, but the
// hints should follow the mouse).

#include "ports/port_discovery.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class Tree {
public:
    explicit Tree(int adapters)
    {
        char pattern[] = "/tmp/sekvor-bench-XXXXXX";
        root_ = ::mkdtemp(pattern);
        fs::create_directories(root_ / "dev/serial/by-id");
        fs::create_directories(root_ / "sys/class/tty");
        for (int i = 0; i < adapters; ++i) {
            const std::string n = std::to_string(i);
            std::ofstream(root_ / ("dev/ttyUSB" + n)).close();
            fs::create_symlink("../../ttyUSB" + n, root_ / ("dev/serial/by-id/usb-FTDI_FT232R_" + n + "-if00-port0"));
        }
        fs::create_directories(root_ / "ports");
    }
    ~Tree() { fs::remove_all(root_); }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    sekvor::PortResolver Resolver() const
    {
        return sekvor::PortResolver((root_ / "ports").string(), sekvor::SystemTree::Below(root_.string()));
    }

private:
    fs::path root_;
};

void SurveyOfAdapters(benchmark::State& state)
{
    const Tree tree(static_cast<int>(state.range(0)));
    const sekvor::PortResolver resolver = tree.Resolver();
    for (auto _ : state) {
        auto survey = sekvor::SurveyPorts(resolver);
        benchmark::DoNotOptimize(survey);
    }
}
BENCHMARK(SurveyOfAdapters)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
