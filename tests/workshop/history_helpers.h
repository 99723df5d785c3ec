/*
 * Sets up a history folder on disk, drives the window that reads it, and turns fields and files
 * back into values a test can compare. Curves start as ten texts, which FileOf makes into a
 * restore point and SetFields puts into the main window's fields. Files go in before OpenHistory,
 * which waits for the log to load; a log rewritten later needs a Reload.
 */
#pragma once

// What the history window's tests share: curves and logs to start from,
// the window's parts by name, and the text of a PDF.

#include "event_pump.h"
#include "window_harness.h"
#include "workshop/history_window.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLocale>
#include <QProcess>
#include <QTableView>
#include <QTest>

#include <initializer_list>
#include <vector>

namespace sekvor::test::history {

// The two curves differ only in the fifth value, 22 against 24, which is the one for 3000 rpm.
// Whole numbers read the same under either locale.
inline const char* const Curve10[] = {"10", "12", "14", "16", "22", "24", "26", "28", "30", "30"};
inline const char* const Curve12[] = {"10", "12", "14", "16", "24", "24", "26", "28", "30", "30"};

// A number written as the locale the test runs in writes it: "22.5" is
// "22,5" under cs_CZ. For a test's own literals only.
inline QString Num(const char* text)
{
    return QString::fromLatin1(text).replace(QLatin1Char('.'), QLocale().decimalPoint());
}

inline QByteArray FileOf(const char* const (&texts)[10])
{
    // Every value ends in CRLF, the last one too.
    QByteArray out;
    for (const char* t : texts)
        out += QByteArray(t) + "\r\n";
    return out;
}

inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    // The folder may not exist yet, and QFile does not create it.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A failed check returns from this helper only; the calling test runs on, already marked as
    // failed.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads the same as an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Three transfers: two stored curves through one adapter, one error.
inline void WriteThreeTransfers(WindowHarness& h)
{
    const QString folder = h.HistoryFolder();
    WriteFile(folder + "/a.txt", FileOf(Curve10));
    WriteFile(folder + "/b.txt", FileOf(Curve12));
    // The log runs oldest first and the table newest first, so b.txt is row 0 and a.txt row 2.
    WriteFile(folder + "/transfers.log",
              "2026-11-30 09:00:00 | COM2 | /dev/ttyUSB0 | stored | a.txt | id=old | adapter=FTDI FT232R A1 | "
              "note=Fabia p. Dvořák\n"
              "2026-12-01 10:00:00 | COM2 | /dev/ttyUSB0 | transfer error |  | id=err | adapter=FTDI FT232R A1\n"
              "2026-12-16 14:03:27 | COM2 | /dev/ttyUSB0 | stored | b.txt | id=new | adapter=FTDI FT232R A1 | "
              "note=Octavia Novák\n");
}

inline QString PdfText(const QString& pdf)
{
    QProcess p;
    // The "-" sends the text to standard output.
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline HistoryWindow* OpenHistory(WindowHarness& h)
{
    h.W().HistorieClick();
    HistoryWindow* w = h.W().HistoryWin();
    // Loading goes on in the event loop, so rows are there only after this wait.
    if (w)
        PumpUntil([w] { return !w->Loading(); });
    return w;
}

template <class T>
inline T* Part(HistoryWindow* w, const char* name)
{
    // Null when no child has both this object name and type T.
    return w->findChild<T*>(QString::fromLatin1(name));
}

inline void SelectRows(HistoryWindow* w, std::initializer_list<int> rows)
{
    auto* table = Part<QTableView>(w, "Table");
    table->clearSelection();
    // Select without Clear adds each row to those before it, and Rows widens column 0 to the whole
    // row.
    for (const int r : rows)
        table->selectionModel()->select(table->model()->index(r, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

inline QStringList FieldTexts(WindowHarness& h)
{
    QStringList out;
    // In the order of BreakpointSpeeds, so the result compares directly with Texts.
    for (const int rpm : BreakpointSpeeds)
        out << h.Field(rpm)->text();
    return out;
}

inline QStringList Texts(const char* const (&texts)[10])
{
    QStringList out;
    for (const char* t : texts)
        out << QString::fromUtf8(t);
    return out;
}

inline void SetFields(WindowHarness& h, const char* const (&texts)[10])
{
    std::vector<QString> v;
    for (const char* t : texts)
        v.push_back(QString::fromUtf8(t));
    h.SetFields(v);
}

} // namespace sekvor::test::history
