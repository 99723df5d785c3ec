#pragma once

// What a tool hands to the sheet writer, and the two ways to reach it: on
// Linux a module loaded at the moment it is needed (sheet_loader_posix.cpp),
// on Windows, where Qt is linked statically and costs nothing at start, a
// plain call (sheet_loader_windows.cpp).

#include "characteristic/advance_table.h"
#include "sheet_tool.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace sekvor::tool {

struct SheetJob {
    const char* program;
    SheetRequest request;
    AdvanceBreakpoints texts;
    std::string separator;
    QString fileName;
    struct Transfer {
        QDateTime time;
        QString port;
        QString adapter;
        QString outcome;
    };
    std::optional<Transfer> transfer; // none: a draft
};

// Draws the sheet and writes the PDF (sheet_writer.cpp): ExitOk, or
// ExitOutput with the reason said on standard error.
int WriteSheetJob(const SheetJob& job);

// WriteSheetJob wherever it lives.
int RunSheetJob(const SheetJob& job);

// The platform the writer draws on without a display (sheet_platform_*.cpp).
const char* SheetPlatform();

} // namespace sekvor::tool

// The module's one entry point.
extern "C" int SekvorWriteSheet(const sekvor::tool::SheetJob* job);
