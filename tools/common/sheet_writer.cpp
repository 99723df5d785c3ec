#include "sheet_job.h"

#include "files/file_io.h"
#include "paint/curve_sheet.h"

#include <QFile>
#include <QGuiApplication>

#include <iostream>

namespace sekvor::tool {

namespace {

CurveSheet SheetOf(const SheetJob& job)
{
    CurveSheet sheet;
    if (job.transfer) {
        // Word for word what the window prints of the same record.
        sheet = TransferSheet(SheetTransferOf(*job.transfer), job.texts, job.separator);
    } else {
        sheet = job.notSentReason.isEmpty()
                    ? DraftSheet(job.texts, job.separator, job.fileName)
                    : NotSentSheet(job.texts, job.separator, job.fileName, job.port, job.notSentReason);
        sheet.note = job.request.note;
    }
    if (!job.request.speeds.empty())
        sheet.checkSpeeds = job.request.speeds;
    if (job.request.tolerance)
        sheet.tolerance = *job.request.tolerance;
    return sheet;
}

QPageSize::PageSizeId PageOf(SheetRequest::Paper paper)
{
    switch (paper) {
    case SheetRequest::Paper::A4: return QPageSize::A4;
    case SheetRequest::Paper::Letter: return QPageSize::Letter;
    case SheetRequest::Paper::Locale: break;
    }
    return DefaultSheetPageSize();
}

} // namespace

int WriteSheetJob(const SheetJob& job)
{
    // The tools never show a window: no display is needed or looked for.
    qputenv("QT_QPA_PLATFORM", SheetPlatform());
    int argc = 1;
    char name[] = "sekvor";
    char* argv[] = {name, nullptr};
    const QGuiApplication app(argc, argv); // fonts need it; it lives only while the sheet is drawn
    try {
        SaveCurveSheetPdf(job.request.path, SheetOf(job), PageOf(job.request.paper));
    } catch (const FileError& e) {
        std::cerr << job.program << ": " << QFile::encodeName(e.FileName()).toStdString()
                  << ": the sheet cannot be written: " << e.Reason().toStdString() << "\n";
        return ExitOutput;
    }
    return ExitOk;
}

} // namespace sekvor::tool

int SekvorWriteSheet(const sekvor::tool::SheetJob* job)
{
    return sekvor::tool::WriteSheetJob(*job);
}
