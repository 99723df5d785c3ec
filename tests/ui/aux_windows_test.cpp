// The chart window, the help window and the about box.

#include "ui/app_style.h"
#include "widgets/chart_widget.h"
#include "window_harness.h"
#include "window_test_main.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace sekvor;
using namespace sekvor::test;

namespace {

// Works the secondary windows of the program through a WindowHarness and checks what a user would
// see: chart points, help text, sizes, titles and modality; a last test compares the application
// style with Fusion. A command that opens a modal window does not return until that window closes,
// so a timer is set up before the command, fires inside the window's own event loop, looks at it
// and closes it. Chart points are read after that, from the window object that outlives its
// closing. The paint tests need no harness and render a bare ChartWidget into an image.
std::vector<QPointF> Points(WindowHarness& h)
{
    return h.windows.frmGraf()->Chart().Points();
}

// Runs a command that opens a modal window, notes which window was modal,
// and closes it as the user would.
QWidget* RunModal(const std::function<void()>& command)
{
    QWidget* modal = nullptr;
    QTimer closer; // scoped: must not fire into a later test when nothing opened
    closer.setSingleShot(true);
    // The lambda refers to locals of this function, which holds because closer is the sender: it
    // is destroyed with them and takes the connection along.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        modal = QApplication::activeModalWidget();
        if (modal)
            modal->close();
    });
    // The timer has to run before the command, since command() returns only after a modal window
    // has closed. When the command opens nothing it returns at once, closer dies unfired and the
    // result stays null.
    closer.start(50);
    command();
    return modal;
}

} // namespace

// QTest runs each private slot as one test. The class has no fields, and each test builds its own
// harness, widgets or styles, so no test relies on one before it.
class AuxWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void theChartShowsTwelvePointsAndReplacesThem()
    {
        WindowHarness h;
        h.SetWorkedExample();
        QWidget* modal = RunModal([&] { h.W().Graf1Click(); });
        QCOMPARE(modal, static_cast<QWidget*>(h.windows.frmGraf()));
        // Ten fields give twelve points: (0, 0) and (800, 0) come first, then one point for each
        // breakpoint from 1000 to 7000 rpm.
        const std::vector<QPointF> first{{0, 0},     {800, 0},   {1000, 10}, {1500, 15}, {2000, 20}, {2500, 24},
                                         {3000, 27}, {3500, 29}, {4000, 30}, {5000, 32}, {6000, 33}, {7000, 34}};
        QCOMPARE(Points(h), first);

        h.SetFields({"-5", "40", "0", "0", "0", "0", "0", "0", "0", "1e2"}); // drawn as typed
        RunModal([&] { h.W().Graf1Click(); });
        // Points appended to the first set would make 24. Field i is point i + 2, so "-5" is point
        // 2, "40" is point 3 and "1e2" is point 11 with the value 100.
        QCOMPARE(Points(h).size(), std::size_t{12});
        QCOMPARE(Points(h)[2], QPointF(1000, -5));
        QCOMPARE(Points(h)[3], QPointF(1500, 40));
        QCOMPARE(Points(h)[11], QPointF(7000, 100));
        QVERIFY(h.boxes.empty());
    }

    void aFieldThatDoesNotConvertKeepsTheOldChart()
    {
        WindowHarness h;
        h.SetWorkedExample();
        RunModal([&] { h.W().Graf1Click(); });
        const auto before = Points(h);
        h.Field(3000)->setText(QStringLiteral("27,5")); // a comma where the locale has a point
        h.Field(5000)->clear();
        QWidget* modal = RunModal([&] { h.W().Graf1Click(); });
        // A message box on the screen would be modal too and would be returned here, so null shows
        // that neither it nor the chart opened; the box text is looked up in h.boxes.
        QCOMPARE(modal, nullptr);
        // Two fields are bad, 3000 and 5000, but one box is expected: the command stops instead of
        // reporting each field.
        QCOMPARE(h.boxes,
                 (std::vector<ShownBox>{{BoxKind::Error, "Chybně zadaná hodnota! Zkuste změnit des.oddělovač."}}));
        QCOMPARE(Points(h), before);
    }

    void theChartWindowKeepsTheSizeTheUserGaveIt()
    {
        WindowHarness h;
        h.SetWorkedExample();
        QTimer::singleShot(50, [&] {
            h.windows.frmGraf()->resize(600, 450);
            h.windows.frmGraf()->close();
        });
        h.W().Graf1Click();
        // A default QSize is (-1, -1), so the comparison fails if the second opening never reaches
        // the timer.
        QSize seen;
        QTimer::singleShot(50, [&] {
            seen = h.windows.frmGraf()->size();
            h.windows.frmGraf()->close();
        });
        h.W().Graf1Click();
        QCOMPARE(seen, QSize(600, 450));
        QCOMPARE(h.windows.frmGraf()->windowTitle(), QStringLiteral("Graf"));
    }

    void theChartSitsAt8And8With417By297()
    {
        WindowHarness h;
        h.SetWorkedExample();
        QRect geometry;
        QTimer::singleShot(50, [&] {
            // Read while the window is shown; the position is relative to the chart's parent
            // widget, not to the screen.
            geometry = h.windows.frmGraf()->Chart().geometry();
            h.windows.frmGraf()->close();
        });
        h.W().Graf1Click();
        QCOMPARE(geometry, QRect(8, 8, 417, 297));
    }

    // Finite values of any size are drawn: the axes neither overflow nor
    // give up (±1E308 once gave an empty chart labelled "NaN").
    void hugeValuesAreDrawn()
    {
        ChartWidget chart;
        chart.resize(417, 297);
        chart.AddPoint(0, 0);
        chart.AddPoint(1000, -1e308);
        // From -1e308 to 1e308 the span is 2e308, above the largest double of about 1.8e308, so a
        // plain maximum minus minimum would be infinite.
        chart.AddPoint(7000, 1e308);
        // A chart without points at the same size gives the picture to differ from, so background
        // and empty axes alone cannot pass.
        const QImage blank = [] {
            ChartWidget empty;
            empty.resize(417, 297);
            return empty.grab().toImage();
        }();
        const QImage drawn = chart.grab().toImage();
        int red = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                red += drawn.pixelColor(x, y) == QColor(255, 0, 0) ? 1 : 0;
        // Only pixels of exactly (255, 0, 0) were counted, not blended edges. The count is the
        // failure message, to show how far off it was.
        QVERIFY2(red > 100, qPrintable(QString::number(red)));
        QVERIFY(drawn != blank);
    }

    void theChartPaintsAtAnySize()
    {
        ChartWidget chart;
        // Added as 7000, 0, 1000 on purpose: plain appending would leave 7000 at the front.
        chart.AddPoint(7000, 34);
        chart.AddPoint(0, 0);
        chart.AddPoint(1000, 10);
        QCOMPARE(chart.Points().front(), QPointF(0, 0)); // kept in x order
        // The tiny sizes leave hardly any room for a plot, and the test asks only that painting
        // comes through and yields an image.
        for (const QSize size : {QSize(417, 297), QSize(40, 30), QSize(1, 1), QSize(2000, 1500)}) {
            chart.resize(size);
            QVERIFY(!chart.grab().isNull());
        }
    }

    void theHelpTextIsExactlyTheGuide()
    {
        WindowHarness h;
        QFile fixture(QStringLiteral(SEKVOR_TEST_DATA "/help_text.txt"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        auto* memo = h.windows.frmNapoveda()->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
        QVERIFY(memo);
        // The fixture is opened without text mode, so a CR or an extra line end at its end makes
        // the comparison fail.
        QCOMPARE(memo->toPlainText().toUtf8(), fixture.readAll());
        QCOMPARE(memo->document()->blockCount(), 22);
        QVERIFY(memo->isReadOnly());
        QVERIFY(memo->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(h.windows.frmNapoveda()->findChild<QLabel*>(QStringLiteral("Label1"))->text(),
                 QStringLiteral("Použití programu sekvor 1.0:"));
        QCOMPARE(h.windows.frmNapoveda()->size(), QSize(436, 243));
        QCOMPARE(h.windows.frmNapoveda()->windowTitle(), QStringLiteral("Nápověda"));
    }

    void typingIntoTheHelpChangesNothing()
    {
        WindowHarness h;
        h.W().Npovda1Click();
        auto* memo = h.windows.frmNapoveda()->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
        const QString before = memo->toPlainText();
        QTest::keyClicks(memo, "abc");
        QTest::keyClick(memo, Qt::Key_Delete);
        QCOMPARE(memo->toPlainText(), before);
        QCOMPARE(h.windows.frmNapoveda()->focusProxy(), memo); // the one control that takes focus
    }

    void helpOpensFromMenuAndToolbarAsOneWindow()
    {
        WindowHarness h;
        // The help window is not modal, so both calls return at once and no closing timer is
        // needed.
        h.Child<QAction>("Npovda1")->trigger();
        h.Child<QToolButton>("SpeedHelp")->click();
        QVERIFY(h.windows.frmNapoveda()->isVisible());
        QVERIFY(!h.windows.frmNapoveda()->isModal());
        h.windows.frmNapoveda()->close(); // hides, does not destroy
        QVERIFY(!h.windows.frmNapoveda()->isVisible());
        h.W().Npovda1Click();
        QVERIFY(h.windows.frmNapoveda()->isVisible());
    }

    void theAboutBoxIsModalWithoutButtons()
    {
        WindowHarness h;
        QWidget* modal = RunModal([&] { h.Child<QAction>("Info1")->trigger(); });
        QCOMPARE(modal, static_cast<QWidget*>(h.windows.Info()));
        // findChildren searches the whole tree below the window, so a button inside a nested
        // widget would be found as well.
        QVERIFY(h.windows.Info()->findChildren<QAbstractButton*>().isEmpty());
        QCOMPARE(h.windows.Info()->size(), QSize(199, 102));
        const auto text = [&](const char* name) { return h.windows.Info()->findChild<QLabel*>(name)->text(); };
        QVERIFY(text("Label1").startsWith(QStringLiteral("Realizoval:  ")));
        // Together with the line before, this pins exactly two spaces after the colon: a third one
        // would match this longer prefix.
        QVERIFY(!text("Label1").startsWith(QStringLiteral("Realizoval:   ")));
        QVERIFY(text("Label2").startsWith(QStringLiteral("tel.: ")));
        QVERIFY(text("Label3").startsWith(QStringLiteral("email: ")));
    }

    // The style looks a standard icon up late only to spare the start-up:
    // drawn, it is Fusion's own, as every other icon and control is.
    void theAppStyleIsFusionToTheLastIcon()
    {
        const std::unique_ptr<QStyle> app(MakeAppStyle());
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        for (const auto which : {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_MessageBoxWarning}) {
            const QIcon late = app->standardIcon(which);
            const QIcon now = fusion->standardIcon(which);
            QVERIFY(!late.isNull());
            // QIcon has no comparison of its own, so the icons are rendered at two sizes and
            // compared pixel by pixel.
            for (const int size : {16, 32})
                QCOMPARE(late.pixmap(size).toImage(), now.pixmap(size).toImage());
        }
        QCOMPARE(app->pixelMetric(QStyle::PM_ButtonMargin), fusion->pixelMetric(QStyle::PM_ButtonMargin));
    }
};

SEKVOR_WINDOW_TEST_MAIN(AuxWindowsTest)

#include "aux_windows_test.moc"
