/*
 * Reads a tool's arguments twice over: as QStrings for Qt's parser and as untouched bytes for the
 * file names. Options have to be registered before Parse runs, and the queries give results only
 * after it. A false from Parse, or an empty optional from Separator, comes with *status filled in
 * and the message already printed, so the caller just returns that status.
 */
#include "command_line.h"

#include "console.h"

#include "curve_tool.h"

#include <QStringList>

#include <iostream>

namespace sekvor::tool {

CommandLine::CommandLine(const char* program, const char* usage)
    : program_(program), usage_(usage), help_(QStringList{QStringLiteral("help"), QStringLiteral("h")})
{
    parser_.addOption(help_);
    // --port and -port alike, as the tools always took them; options stop
    // at the first file name.
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser_.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
}

QCommandLineOption CommandLine::Value(const char* name, const char* valueName)
{
    QCommandLineOption option(QString::fromLatin1(name), QString(), QString::fromLatin1(valueName));
    parser_.addOption(option);
    return option;
}

QCommandLineOption CommandLine::Switch(const char* name)
{
    QCommandLineOption option(QString::fromLatin1(name));
    parser_.addOption(option);
    return option;
}

bool CommandLine::Parse(int argc, char** argv, int* status)
{
    QStringList args;
    for (int i = 0; i < argc; ++i) {
        args << (ArgumentsInUtf8() ? QString::fromUtf8(argv[i]) : QString::fromLocal8Bit(argv[i]));
        // Kept in step with args, program name included, so that Rest can count back from the end.
        args_.emplace_back(argv[i]);
    }
    // parse() only records an error, where process() would end the program itself. A bad option is
    // reported even when --help is also given.
    if (!parser_.parse(args)) {
        *status = UsageError(parser_.errorText().toStdString());
        return false;
    }
    if (parser_.isSet(help_)) {
        std::cout << usage_;
        *status = ExitOk;
        return false;
    }
    return true;
}

std::vector<std::string> CommandLine::Rest() const
{
    // Options stop at the first positional argument, so these are the last
    // ones given.
    const auto count = static_cast<std::size_t>(parser_.positionalArguments().size());
    // For prog --port COM2 a.txt b.txt the parser counts two positional arguments, so the last two
    // of the five stored are returned.
    return std::vector<std::string>(args_.end() - static_cast<std::ptrdiff_t>(count), args_.end());
}

std::string CommandLine::ValueOf(const QCommandLineOption& option) const
{
    return parser_.value(option).toLocal8Bit().toStdString();
}

int CommandLine::UsageError(const std::string& why) const
{
    std::cerr << program_ << ": " << why << "\nTry '" << program_ << " --help'.\n";
    return ExitUsage;
}

std::optional<std::string> CommandLine::Separator(const QCommandLineOption& option, int* status) const
{
    // An unset option is no error: the empty string passes on the choice of the locale's
    // separator, and *status stays as it was.
    if (!parser_.isSet(option))
        return std::string();
    std::string why;
    std::optional<std::string> separator = ParseSeparator(ValueOf(option), &why);
    if (!separator)
        *status = UsageError(why);
    return separator;
}

} // namespace sekvor::tool
