// What sekvor-send --list-ports costs on crowded machines, in fake trees:
// the survey alone with 1000 ttyUSB nodes (each with a stable name in
// /dev/serial/by-id); the whole list (survey, diagnosis, report) with 3000
// processes of 63 descriptors each; and the whole list with 1000 adapters
// while brltty runs with a 576 KB rule file. Goal: well under half a second
// each (the survey runs off the GUI thread, but the hints should follow
// the mouse).

#include "fake_system.h"
#include "ports/port_discovery.h"
#include "ports/port_doctor.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A few thousand nodes are quicker made by hand than through FakeSystem's
// sysfs picture of each.
void BareAdapters(const sekvor::test::FakeSystem& tree, int adapters)
{
    fs::create_directories(tree.Path("dev/serial/by-id"));
    for (int i = 0; i < adapters; ++i) {
        const std::string n = std::to_string(i);
        std::ofstream(tree.Path("dev/ttyUSB" + n)).close();
        fs::create_symlink("../../ttyUSB" + n, tree.Path("dev/serial/by-id/usb-FTDI_FT232R_" + n + "-if00-port0"));
    }
}

// The list exactly as sekvor-send prints it, for a user who may use no node:
// every device gets the access advice, which reads /etc/group.
void WholeList(benchmark::State& state, const sekvor::test::FakeSystem& tree)
{
    const sekvor::PortResolver resolver = tree.Resolver();
    sekvor::Identity who = sekvor::Identity::OfThisProcess();
    who.mayUse = [](const std::string&) { return false; };
    for (auto _ : state) {
        const sekvor::PortSurvey survey = sekvor::SurveyPorts(resolver);
        const sekvor::PortDoctor doctor(resolver, survey, who);
        auto lines = sekvor::ReportPorts(survey, doctor, sekvor::Language::English);
        benchmark::DoNotOptimize(lines);
    }
}

void SurveyOfAdapters(benchmark::State& state)
{
    const sekvor::test::FakeSystem tree;
    BareAdapters(tree, static_cast<int>(state.range(0)));
    const sekvor::PortResolver resolver = tree.Resolver();
    for (auto _ : state) {
        auto survey = sekvor::SurveyPorts(resolver);
        benchmark::DoNotOptimize(survey);
    }
}
BENCHMARK(SurveyOfAdapters)->Arg(1000)->Unit(benchmark::kMillisecond);

void ListAmongProcesses(benchmark::State& state)
{
    const sekvor::test::FakeSystem tree;
    tree.UsbAdapter("ttyUSB0", "1-1", "FTDI", "FT232R USB UART", "0403:6001", "ftdi_sio", "188:0");
    tree.UsbAdapter("ttyACM0", "1-2", "", "Arduino Uno", "2341:0043", "cdc_acm", "166:0");
    tree.Text("etc/group", "dialout:x:20:\nsudo:x:27:\n");
    for (int pid = 1000; pid < 1000 + static_cast<int>(state.range(0)); ++pid) {
        const std::string proc = "proc/" + std::to_string(pid);
        tree.Text(proc + "/comm", "worker");
        fs::create_directories(tree.Path(proc + "/fd"));
        for (int fd = 0; fd < 63; ++fd) {
            const std::string target = fd % 3 == 0   ? "socket:[" + std::to_string(pid * 64 + fd) + "]"
                                       : fd % 3 == 1 ? "pipe:[" + std::to_string(pid * 64 + fd) + "]"
                                                     : tree.Path("var/log/file" + std::to_string(fd));
            fs::create_symlink(target, tree.Path(proc + "/fd/" + std::to_string(fd)));
        }
    }
    WholeList(state, tree);
}
BENCHMARK(ListAmongProcesses)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

void ListOfAdaptersWithBrltty(benchmark::State& state)
{
    const sekvor::test::FakeSystem tree;
    for (int i = 0; i < static_cast<int>(state.range(0)); ++i) {
        const std::string n = std::to_string(i);
        tree.UsbAdapter("ttyUSB" + n, "1-" + n, "FTDI", "FT232R USB UART", "0403:6001", "ftdi_sio", "188:" + n);
        tree.Link("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_" + n + "-if00-port0", "../../ttyUSB" + n);
    }
    tree.Text("etc/group", "dialout:x:20:\nsudo:x:27:\n");
    tree.Text("proc/77/comm", "brltty");
    // A rule file the size of a generated one with every display's block.
    std::string rules;
    while (rules.size() < 576 * 1024)
        rules += "# Device: 1A86:" + std::to_string(rules.size() % 10000) + " (a braille display's block)\n";
    rules += "ENV{PRODUCT}==\"1a86/7523/*\", ENV{BRLTTY_BRAILLE_DRIVER}=\"bm\", GOTO=\"brltty_usb_run\"\n";
    tree.Text("usr/lib/udev/rules.d/85-brltty.rules", rules);
    WholeList(state, tree);
}
BENCHMARK(ListOfAdaptersWithBrltty)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

} // namespace
