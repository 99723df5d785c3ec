// The curve sheet's page: laid out from top to bottom in pixels of 96 dpi,
// the chart taking what the other parts leave, so that A4 and Letter both
// hold it on one page.

#include "chart_painter.h"
#include "curve_sheet.h"
#include "fonts.h"

#include "files/locale_text.h"
#include "files/log_field.h"

#include <QFontMetrics>
#include <QImage>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace sekvor {

namespace {

constexpr int ScreenDpi = 96;
constexpr int Gap = 12;
// The transfer's time as a Czech reader writes a date.
constexpr QLatin1StringView SheetTimeFormat("d. M. yyyy, HH:mm:ss");
const QColor Grey(110, 110, 110);
const QColor Stamp(200, 0, 0);

struct SheetFonts {
    QFont title = fonts::Serif(16, true);
    QFont heading = fonts::Arial(11, true);
    QFont text = fonts::Arial(9);
    QFont bold = fonts::Arial(9, true);
    QFont small = fonts::Arial(7);
};

// The painter and where the next part goes.
struct Cursor {
    QPainter& p;
    QRect page; // the printable area
    int y;
    const SheetFonts& f;

    int LineHeight(const QFont& font) const { return QFontMetrics(font, p.device()).height(); }
    QRect Band(int height) const { return QRect(page.left(), y, page.width(), height); }
};

QString Or(const QString& text, const QString& otherwise)
{
    return text.trimmed().isEmpty() ? otherwise : text;
}

void DrawTitle(Cursor& c, const CurveSheet& sheet)
{
    const int h = c.LineHeight(c.f.title);
    c.p.setFont(c.f.title);
    c.p.setPen(Qt::black);
    c.p.drawText(c.Band(h), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Záznam o nastavení sekvoru"));
    if (sheet.draft || sheet.refused || sheet.simulated) {
        // A transfer to the simulator is a trial: the paper must not pass
        // for a record of a unit in some car.
        const QString stamp = sheet.refused ? QStringLiteral("ODMÍTNUTO – neodesláno")
                              : sheet.draft ? QStringLiteral("KONCEPT – neodesláno")
                                            : QStringLiteral("SIMULACE – žádná jednotka");
        c.p.setFont(c.f.heading);
        const QFontMetrics fm(c.f.heading, c.p.device());
        const QRect box(c.page.right() - fm.horizontalAdvance(stamp) - 16, c.y, fm.horizontalAdvance(stamp) + 16, h);
        c.p.setPen(QPen(Stamp, 2));
        c.p.drawRect(box);
        c.p.drawText(box, Qt::AlignCenter, stamp);
    }
    c.y += h + 4;
    c.p.setPen(QPen(Qt::black, 2));
    c.p.drawLine(c.page.left(), c.y, c.page.right(), c.y);
    c.y += Gap;
}

// Label and value pairs, one a line; the note may take three.
void DrawHeader(Cursor& c, const CurveSheet& sheet)
{
    const QString none = QStringLiteral("–");
    const QString when = sheet.transferTime.isValid() ? sheet.transferTime.toLocalTime().toString(SheetTimeFormat)
                                                      : QStringLiteral("neodesláno");
    QString port = Or(sheet.port, none);
    if (!sheet.adapter.trimmed().isEmpty())
        port += QStringLiteral(", adaptér ") + IsolatedText(sheet.adapter);
    if (sheet.simulated)
        port += QStringLiteral(" (simulátor sekvor-sim)");
    const std::array<std::pair<QString, QString>, 5> fields{{
        {QStringLiteral("Přenos:"), when},
        {QStringLiteral("Port:"), port},
        {QStringLiteral("Výsledek:"), Or(sheet.outcome, sheet.draft ? QStringLiteral("neodesláno") : none)},
        {QStringLiteral("Soubor:"), Or(sheet.fileName, none)},
        {QStringLiteral("Poznámka:"), Or(IsolatedText(sheet.note), none)},
    }};
    const int line = c.LineHeight(c.f.text) + 3;
    const int labelWidth = 80;
    // At a word's end where one fits, inside a word only when the word alone
    // is wider than the line (a long name with no blank).
    QTextOption wrap(Qt::AlignLeft | Qt::AlignTop);
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        c.p.setFont(c.f.bold);
        c.p.setPen(Qt::black);
        c.p.drawText(QRect(c.page.left(), c.y, labelWidth, line), Qt::AlignLeft | Qt::AlignTop, fields[i].first);
        c.p.setFont(c.f.text);
        // What does not fit is cut: the note may take three lines, the
        // outcome two (its remark: "nejisté: …"), the rest one.
        const int lines = i + 1 == fields.size() ? 3 : i == 2 ? 2 : 1;
        const QRectF value(c.page.left() + labelWidth, c.y, c.page.width() - labelWidth, line * lines);
        const QRectF used = c.p.boundingRect(value, fields[i].second, wrap);
        c.p.save();
        c.p.setClipRect(value); // what does not fit is cut, never drawn over the next line
        c.p.drawText(value, fields[i].second, wrap);
        c.p.restore();
        c.y += std::clamp(static_cast<int>(std::ceil(used.height())), line, line * lines);
    }
    if (sheet.refused) {
        c.y += 4;
        c.p.setFont(c.f.bold);
        c.p.setPen(Stamp);
        c.p.drawText(c.Band(line), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("Křivku nelze odeslat: %1").arg(sheet.refusedReason));
        c.y += line;
    }
    c.y += Gap;
}

void DrawHeading(Cursor& c, const QString& text)
{
    const int h = c.LineHeight(c.f.heading);
    c.p.setFont(c.f.heading);
    c.p.setPen(Qt::black);
    c.p.drawText(c.Band(h), Qt::AlignLeft | Qt::AlignVCenter, text);
    c.y += h + 4;
}

// A grid of cells with the first row (and the first column) in bold.
struct Grid {
    std::vector<int> widths;
    int rowHeight;
};

void DrawRow(Cursor& c, const Grid& g, const std::vector<QString>& cells, bool bold, bool shaded)
{
    int x = c.page.left();
    for (std::size_t i = 0; i < cells.size() && i < g.widths.size(); ++i) {
        const QRect cell(x, c.y, g.widths[i], g.rowHeight);
        if (shaded)
            c.p.fillRect(cell, QColor(235, 235, 235));
        c.p.setPen(QPen(Qt::black, 1));
        c.p.drawRect(cell);
        c.p.setFont(bold || i == 0 ? c.f.bold : c.f.text);
        c.p.drawText(cell.adjusted(4, 0, -4, 0),
                     (i == 0 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter | Qt::TextWordWrap, cells[i]);
        x += g.widths[i];
    }
    c.y += g.rowHeight;
}

// The ten values as typed, with the fixed 800 rpm point.
void DrawValues(Cursor& c, const CurveSheet& sheet)
{
    DrawHeading(c, QStringLiteral("Zadané hodnoty"));
    const int first = 110;
    const int cell = (c.page.width() - first) / (BreakpointCount + 1);
    Grid g{{first}, c.LineHeight(c.f.text) + 8};
    g.widths.insert(g.widths.end(), BreakpointCount + 1, cell);
    std::vector<QString> speeds{QStringLiteral("Otáčky [1/min]"), QStringLiteral("800")};
    std::vector<QString> values{QStringLiteral("Sekvor [°]"), QStringLiteral("0")};
    for (int i = 0; i < BreakpointCount; ++i) {
        speeds.push_back(QString::number(BreakpointSpeeds[i]));
        values.push_back(TextFromFile(sheet.texts[i]));
    }
    DrawRow(c, g, speeds, true, true);
    DrawRow(c, g, values, false, false);
    c.y += Gap;
}

void DrawChart(Cursor& c, const SheetFigures& figures, std::string_view separator, int height)
{
    const QRect area = c.Band(height);
    if (figures.degrees) {
        const QLocale locale = separator == "," ? QLocale(QLocale::Czech, QLocale::CzechRepublic) : QLocale::c();
        PaintChart(c.p, area, {ChartSeries{CurvePoints(*figures.degrees)}}, locale);
    } else {
        c.p.setPen(QPen(Grey, 1, Qt::DashLine));
        c.p.drawRect(area.adjusted(0, 0, -1, -1));
        c.p.setFont(c.f.text);
        c.p.drawText(area, Qt::AlignCenter, QStringLiteral("Graf nelze nakreslit: některá hodnota není číslo."));
    }
    c.y += height + Gap;
}

QString SourceOf(const CheckRow& row)
{
    if (!row.expected)
        return QStringLiteral("–");
    if (row.expected->count)
        return QStringLiteral("rámec, počet %1").arg(*row.expected->count);
    return QStringLiteral("tabulka");
}

void DrawCheckList(Cursor& c, const CurveSheet& sheet, const SheetFigures& figures, int rowHeight)
{
    DrawHeading(c, QStringLiteral("Kontrola stroboskopickou lampou"));
    const int w = c.page.width();
    Grid g{{w * 15 / 100, w * 15 / 100, w * 11 / 100, w * 17 / 100, w * 19 / 100, w * 14 / 100, 0}, rowHeight + 10};
    g.widths.back() = w - std::accumulate(g.widths.begin(), g.widths.end() - 1, 0);
    DrawRow(c, g,
            {QStringLiteral("Otáčky [1/min]"), QStringLiteral("Očekávaný sekvor [°]"), QStringLiteral("Tolerance [°]"),
             QStringLiteral("Rozmezí [°]"), QStringLiteral("Podle"), QStringLiteral("naměřeno [°]"),
             QStringLiteral("OK")},
            true, true);
    g.rowHeight = rowHeight;
    const QString tolerance = QStringLiteral("±") + SheetNumber(sheet.tolerance, 1, sheet.separator);
    for (const CheckRow& row : figures.rows) {
        std::vector<QString> cells{QString::number(row.rpm)};
        if (row.expected) {
            const double v = row.expected->degrees;
            cells.push_back(SheetNumber(v, 2, sheet.separator));
            cells.push_back(tolerance);
            cells.push_back(SheetNumber(v - sheet.tolerance, 2, sheet.separator) + QStringLiteral(" až ") +
                            SheetNumber(v + sheet.tolerance, 2, sheet.separator));
        } else {
            cells.insert(cells.end(), 3, QStringLiteral("–"));
        }
        cells.push_back(SourceOf(row));
        cells.insert(cells.end(), 2, QString()); // filled in by hand
        DrawRow(c, g, cells, false, false);
    }
    c.y += 4;
    c.p.setFont(c.f.small);
    c.p.setPen(Grey);
    const QString note =
        figures.frame
            ? QStringLiteral("Očekávaný sekvor je spočten zpět z počtu časovače, který jednotka dostala v rámci "
                             "(zaokrouhleného na celý tik, proto se může od zadané hodnoty lišit o setiny stupně); "
                             "u otáček, které rámec nenese, z tabulky 125 bodů po 50 ot/min.")
            : QStringLiteral("Křivku nelze odeslat, proto nemá rámec ani očekávané hodnoty.");
    const QRect box(c.page.left(), c.y, c.page.width(), c.LineHeight(c.f.small) * 3);
    const QRect used = c.p.boundingRect(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, note);
    c.p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, note);
    c.y += used.height() + Gap;
}

void DrawSignatures(Cursor& c)
{
    const int h = c.LineHeight(c.f.text);
    c.p.setFont(c.f.text);
    c.p.setPen(Qt::black);
    const int third = c.page.width() / 3;
    const std::array<QString, 3> labels{QStringLiteral("Datum kontroly:"), QStringLiteral("Zkontroloval:"),
                                        QStringLiteral("Podpis:")};
    for (int i = 0; i < 3; ++i) {
        const int x = c.page.left() + i * third;
        c.p.drawText(QRect(x, c.y, third, h), Qt::AlignLeft | Qt::AlignBottom, labels[i]);
        const int lineStart = x + QFontMetrics(c.f.text, c.p.device()).horizontalAdvance(labels[i]) + 6;
        c.p.drawLine(lineStart, c.y + h, x + third - 12, c.y + h);
    }
    c.y += h + Gap;
}

void DrawFooter(Cursor& c, const SheetFigures& figures)
{
    const int h = c.LineHeight(c.f.small);
    const QRect band(c.page.left(), c.page.bottom() - h, c.page.width(), h);
    c.p.setPen(QPen(Grey, 1));
    c.p.drawLine(band.left(), band.top() - 3, band.right(), band.top() - 3);
    c.p.setFont(c.f.small);
    c.p.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Sekvor " SEKVOR_VERSION));
    QString checksum = QStringLiteral("Kontrolní součet rámce (XOR): ");
    if (figures.frame)
        checksum += QStringLiteral("%1").arg(figures.frame->back(), 2, 16, QLatin1Char('0')).toUpper();
    else
        checksum += QStringLiteral("– (žádný rámec)");
    c.p.drawText(band, Qt::AlignRight | Qt::AlignVCenter, checksum);
}

// The page in pixels of 96 dpi.
void DrawSheet(QPainter& p, const QRect& page, const CurveSheet& sheet)
{
    const SheetFonts f;
    const SheetFigures figures = WorkOut(sheet);
    Cursor c{p, page, page.top(), f};
    DrawTitle(c, sheet);
    DrawHeader(c, sheet);
    DrawValues(c, sheet);
    // What is left below the chart: the check list with its heading and
    // its note, the signatures and the footer. The rows shrink when many
    // speeds were chosen; the chart takes the rest, within reason.
    const int rows = static_cast<int>(figures.rows.size());
    const int heading = c.LineHeight(f.heading) + 4;
    const int below = c.LineHeight(f.small) * 3 + 4 + Gap + c.LineHeight(f.text) + Gap + c.LineHeight(f.small) + 8;
    int rowHeight = 24;
    const int room = page.bottom() - c.y - Gap - heading - below;
    const int chartMin = 220;
    if (room - chartMin < (rows + 1) * rowHeight + 10)
        rowHeight = std::max(14, (room - chartMin - 10) / std::max(1, rows + 1));
    const int chart = std::clamp(room - (rows + 1) * rowHeight - 10, 120, 420);
    DrawChart(c, figures, sheet.separator, chart);
    DrawCheckList(c, sheet, figures, rowHeight);
    DrawSignatures(c);
    DrawFooter(c, figures);
}

} // namespace

void PaintCurveSheet(QPagedPaintDevice& device, const CurveSheet& sheet)
{
    const int dpi = device.logicalDpiX();
    const QRect paper = device.pageLayout().paintRectPixels(dpi);
    QPainter p(&device);
    const double scale = static_cast<double>(dpi) / ScreenDpi;
    const QRect page(0, 0, static_cast<int>(paper.width() / scale), static_cast<int>(paper.height() / scale));
    if (dpi == ScreenDpi) {
        DrawSheet(p, page, sheet);
        return;
    }
    // A device of another resolution (a Windows printer's driver decides
    // it): fonts in points would grow with a scaled painter, so the page is
    // drawn at 96 dpi into an image of up to 300 dpi, which then fills the
    // page.
    const double imageScale = std::min(scale, 300.0 / ScreenDpi);
    QImage image(QSize(static_cast<int>(page.width() * imageScale), static_cast<int>(page.height() * imageScale)),
                 QImage::Format_RGB32);
    image.setDotsPerMeterX(static_cast<int>(std::lround(ScreenDpi / 0.0254)));
    image.setDotsPerMeterY(image.dotsPerMeterX());
    image.fill(Qt::white);
    {
        QPainter ip(&image);
        ip.scale(imageScale, imageScale);
        DrawSheet(ip, page, sheet);
    }
    p.drawImage(QRect(QPoint(0, 0), paper.size()), image);
}

} // namespace sekvor
