#include "port_daemons.h"

#include "sysfs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace sekvor {

namespace {

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Where the system's own packages put what /usr/lib holds on a merged /usr:
// Debian 12's packages still install udev rules and units below /lib.
std::string LibOf(const SystemTree& system)
{
    return (fs::path(system.usr).parent_path() / "lib").string();
}

std::string UsbId(unsigned vendor, unsigned product)
{
    char id[16];
    std::snprintf(id, sizeof id, "%04x:%04x", vendor & 0xFFFFu, product & 0xFFFFu);
    return id;
}

// "1a86:7523" from a udev rule's ENV{PRODUCT}=="1a86/7523/*" (hex without
// leading zeros) or ATTRS{idVendor}=="1a86", ATTRS{idProduct}=="7523".
std::string RuleUsbId(std::string line)
{
    line = Lower(std::move(line));
    unsigned vendor = 0;
    unsigned product = 0;
    const auto at = [&](const char* key) {
        const std::size_t k = line.find(key);
        return k == std::string::npos ? std::string() : line.substr(k + std::char_traits<char>::length(key));
    };
    const std::string env = at("env{product}==\"");
    const std::string attrVendor = at("attrs{idvendor}==\"");
    const std::string attrProduct = at("attrs{idproduct}==\"");
    if (!env.empty()) {
        if (std::sscanf(env.c_str(), "%x/%x/", &vendor, &product) != 2)
            return {};
    } else if (!attrVendor.empty() && !attrProduct.empty()) {
        if (std::sscanf(attrVendor.c_str(), "%x", &vendor) != 1 ||
            std::sscanf(attrProduct.c_str(), "%x", &product) != 1)
            return {};
    } else {
        return {};
    }
    return UsbId(vendor, product);
}

// The rule files that make brltty take an adapter at plug-in (Ubuntu and
// others install them; Debian does not).
void RuleClaims(const SystemTree& system, std::map<std::string, std::string>& claims)
{
    std::map<std::string, fs::path> files;
    const std::string lib = LibOf(system);
    // Later folders win: /etc over /run over the packages' folders.
    for (const std::string& dir : {system.usr + "/lib/udev/rules.d", lib + "/udev/rules.d",
                                   system.run + "/udev/rules.d", system.etc + "/udev/rules.d"}) {
        for (const fs::path& e : FolderEntries(dir)) {
            const std::string name = e.filename().string();
            if (name.find("brltty") != std::string::npos && e.extension() == ".rules")
                files[name] = e;
        }
    }
    for (const auto& [name, path] : files) {
        std::istringstream in(ReadSystemFile(path.string(), TextFileCap).value_or(std::string()));
        for (std::string line; std::getline(in, line);) {
            const std::size_t first = line.find_first_not_of(" \t");
            if (first == std::string::npos || line[first] == '#')
                continue;
            if (const std::string id = RuleUsbId(line); !id.empty())
                claims.emplace(id, name);
        }
    }
}

// brltty's drivers' USB IDs, as its package lists them for software
// centres: <modalias>usb:v1A86p7523*</modalias>.
void DriverClaims(const SystemTree& system, std::map<std::string, std::string>& claims)
{
    const std::string xml =
        ReadSystemFile(system.usr + "/share/metainfo/org.a11y.brltty.metainfo.xml", TextFileCap).value_or("");
    const std::string tag = "<modalias>usb:v";
    for (std::size_t at = xml.find(tag); at != std::string::npos; at = xml.find(tag, at + 1)) {
        unsigned vendor = 0;
        unsigned product = 0;
        if (std::sscanf(xml.c_str() + at + tag.size(), "%4xp%4x", &vendor, &product) == 2)
            claims.emplace(UsbId(vendor, product), "");
    }
}

// The value of --filter-policy among the words of a command line.
std::string PolicyIn(const std::vector<std::string>& words)
{
    std::string policy;
    const std::string option = "--filter-policy";
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i].rfind(option + "=", 0) == 0)
            policy = words[i].substr(option.size() + 1);
        else if (words[i] == option && i + 1 < words.size())
            policy = words[i + 1];
    }
    return Lower(policy);
}

// ExecStart= as systemd would run ModemManager: the unit (/etc before /run
// before the packages' folders), then its drop-ins in name order; the last
// ExecStart= wins.
std::string UnitPolicy(const SystemTree& system)
{
    const std::string lib = LibOf(system);
    const std::vector<std::string> dirs = {system.etc + "/systemd/system", system.run + "/systemd/system",
                                           system.usr + "/lib/systemd/system", lib + "/systemd/system"};
    std::vector<std::string> files;
    for (const std::string& dir : dirs) {
        if (ReadSystemFile(dir + "/ModemManager.service", TextFileCap)) {
            files.push_back(dir + "/ModemManager.service");
            break;
        }
    }
    std::map<std::string, std::string> dropIns; // by name: the first folder's wins
    for (const std::string& dir : dirs) {
        for (const fs::path& e : FolderEntries(dir + "/ModemManager.service.d")) {
            if (e.extension() == ".conf")
                dropIns.emplace(e.filename().string(), e.string());
        }
    }
    for (const auto& [name, path] : dropIns)
        files.push_back(path);
    std::string execStart;
    for (const std::string& file : files) {
        std::istringstream in(ReadSystemFile(file, TextFileCap).value_or(std::string()));
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("ExecStart=", 0) == 0)
                execStart = line.substr(10);
        }
    }
    std::istringstream words(execStart);
    return PolicyIn({std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()});
}

int HexAttribute(const fs::path& path)
{
    const std::string text = ReadSystemLine(path.string());
    return text.empty() ? -1 : static_cast<int>(std::strtol(text.c_str(), nullptr, 16));
}

// The strict policy probes only ports very likely to be a modem's: those of
// modem drivers, and CDC-ACM interfaces that say they speak AT commands
// (class 2, subclass 2, protocol 1 to 6). A plain CDC-ACM board says 0.
bool StrictProbes(const SystemTree& system, const FoundDevice& device)
{
    if (device.driver == "option" || device.driver == "qcserial" || device.driver == "sierra")
        return true;
    if (device.driver != "cdc_acm")
        return false;
    const fs::path iface = fs::path(system.sys) / "class/tty" / fs::path(device.path).filename() / "device";
    const int protocol = HexAttribute(iface / "bInterfaceProtocol");
    return HexAttribute(iface / "bInterfaceClass") == 2 && HexAttribute(iface / "bInterfaceSubClass") == 2 &&
           protocol >= 1 && protocol <= 6;
}

} // namespace

std::map<std::string, std::string> BrlttyClaims(const SystemTree& system)
{
    std::map<std::string, std::string> claims;
    RuleClaims(system, claims); // a rule names the file the remedy masks
    DriverClaims(system, claims);
    return claims;
}

bool BrlttyServiceEnabled(const SystemTree& system)
{
    for (const fs::path& e : FolderEntries(system.etc + "/systemd/system")) {
        std::error_code ec;
        if (e.extension() == ".wants" && fs::exists(e / "brltty.service", ec))
            return true;
    }
    return false;
}

std::string ModemManagerPolicy(const SystemTree& system, const std::string& commandLine)
{
    std::vector<std::string> words;
    std::istringstream in(commandLine);
    for (std::string word; std::getline(in, word, '\0');)
        words.push_back(word);
    std::string policy = PolicyIn(words);
    if (policy.empty())
        policy = UnitPolicy(system);
    return policy.empty() ? "strict" : policy;
}

bool ModemManagerProbes(const SystemTree& system, const std::string& policy, const FoundDevice& device)
{
    const std::string record =
        ReadSystemFile(system.run + "/udev/data/c" + device.numbers, TextFileCap).value_or(std::string());
    const auto says = [&](const char* property) { return record.find(property) != std::string::npos; };
    if (says("E:ID_MM_DEVICE_IGNORE=1"))
        return false;
    if (says("E:ID_MM_DEVICE_PROCESS=1"))
        return true;
    if (policy == "allowlist-only" || policy == "whitelist-only")
        return false;
    if (policy == "strict")
        return StrictProbes(system, device);
    // The policies of older versions (default, legacy, paranoid) probe
    // every serial port they are not told to leave alone.
    return true;
}

} // namespace sekvor
