#pragma once

// The command lines of sekvor-send and sekvor-frame: QCommandLineParser,
// with the tools' own --help text and exit statuses (0 after --help, 64 for
// bad usage, the reason on standard error).

#include <QCommandLineParser>

#include <optional>
#include <string>
#include <vector>

namespace sekvor::tool {

class CommandLine {
public:
    CommandLine(const char* program, const char* usage);

    // A value option (--port N) or a switch (--table).
    QCommandLineOption Value(const char* name, const char* valueName);
    QCommandLineOption Switch(const char* name);

    // Parses; nothing when the tool is to end at once with *status (after
    // --help, or on bad usage, which it has reported).
    bool Parse(int argc, char** argv, int* status);

    bool IsSet(const QCommandLineOption& option) const { return parser_.isSet(option); }
    std::string ValueOf(const QCommandLineOption& option) const;
    QString TextOf(const QCommandLineOption& option) const { return parser_.value(option); }
    // The arguments after the options, byte for byte as given: a file name
    // need not be valid in the locale's encoding.
    std::vector<std::string> Rest() const;

    // Says why on standard error and gives the status for bad usage.
    int UsageError(const std::string& why) const;

    // --decimal-separator C: the separator as files spell it, or empty for
    // the locale's; nothing when it cannot be one (reported).
    std::optional<std::string> Separator(const QCommandLineOption& option, int* status) const;

private:
    std::string program_;
    const char* usage_;
    std::vector<std::string> args_;
    QCommandLineParser parser_;
    QCommandLineOption help_;
};

} // namespace sekvor::tool
