#pragma once

// What a tool hands to the sheet writer, and the two ways to reach it: on
// Linux a module loaded at the moment it is needed (sheet_loader_posix.cpp),
// on Windows, where Qt is linked statically and costs nothing at start, a
// plain call (sheet_loader_windows.cpp).

#include "characteristic/advance_table.h"
#include "files/transfer_log.h"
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
    // The record of the frame that left, as the log has it; none: a draft.
    std::optional<TransferRecord> transfer;
    // A transfer asked for that never began: its port and why (empty: a
    // plain draft).
    QString port;
    QString notSentReason;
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
